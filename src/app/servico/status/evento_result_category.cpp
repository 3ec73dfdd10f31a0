#include "app/servico/status/evento_result_category.h"

namespace tovra::app::servico::status {

const evento_result_category& evento_result_category::instance() {
  static const evento_result_category object;
  return object;
}

const char* evento_result_category::name() const noexcept { return "tovra-app-servico-status-evento"; }

const char* evento_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O evento não foi encontrado";
    case 2:
      return "O evento já se encontra autorizado";
    case 3:
      return "O evento não está autorizado";
    case 4:
      return "O evento já se encontra cancelado";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
