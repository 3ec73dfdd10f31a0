#include "app/servico/status/instalacao_result_category.h"

namespace tovra::app::servico::status {

const instalacao_result_category& instalacao_result_category::instance() {
  static const instalacao_result_category object;
  return object;
}

const char* instalacao_result_category::name() const noexcept { return "tovra-app-servico-instalação"; }

const char* instalacao_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "A empresa já está cadastrada";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
