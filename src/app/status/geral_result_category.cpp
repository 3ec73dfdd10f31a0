#include "app/status/geral_result_category.h"

namespace tovra::app::status {

const geral_result_category& geral_result_category::instance() {
  static const geral_result_category object;
  return object;
}

const char* geral_result_category::name() const noexcept { return "tovra-app-geral"; }

const char* geral_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Ocorreu um erro interno";
    case 2:
      return "Falha ao conectar-se ao banco de dados";
    case 3:
      return "O servidor não teve memória para ler ou escrever o XML; tente novamente em instantes";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::status
