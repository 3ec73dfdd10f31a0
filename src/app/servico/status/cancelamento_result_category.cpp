#include "app/servico/status/cancelamento_result_category.h"

namespace tovra::app::servico::status {

const cancelamento_result_category& cancelamento_result_category::instance() {
  static const cancelamento_result_category object;
  return object;
}

const char* cancelamento_result_category::name() const noexcept { return "tovra-app-servico-cancelamento"; }

const char* cancelamento_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Prazo de cancelamento superior ao previsto na Legislação";
    case 2:
      return "NF-e Substituta inexistente";
    case 3:
      return "NF-e Substituta não está autorizada";
    case 4:
      return "NF-e sem data de autorização";
    case 5:
      return "Falha ao obter configuração de cancelamento";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
