#include "app/servico/status/empresa_result_category.h"

namespace tovra::app::servico::status {

const empresa_result_category& empresa_result_category::instance() {
  static const empresa_result_category object;
  return object;
}

const char* empresa_result_category::name() const noexcept { return "tovra-app-servico-empresa"; }

const char* empresa_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "A empresa foi alterada por outra operação ao mesmo tempo; tente novamente";
    case 2:
      return "A razão social excede os 60 caracteres permitidos";
    case 3:
      return "O e-mail excede os 60 caracteres permitidos";
    case 4:
      return "A UF excede os 2 caracteres permitidos";
    case 5:
      return "O nome do grupo excede os 128 caracteres permitidos";
    case 6:
      return "O token do grupo excede os 128 caracteres permitidos";
    case 7:
      return "O certificado excede os 1048576 bytes permitidos";
    case 8:
      return "O nome da impressora excede os 60 caracteres permitidos";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
