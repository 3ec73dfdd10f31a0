#include "app/status/authenticator_result_category.h"

namespace tovra::app::status {

const authenticator_result_category& authenticator_result_category::instance() {
  static const authenticator_result_category object;
  return object;
}

const char* authenticator_result_category::name() const noexcept { return "tovra-app-authenticator"; }

const char* authenticator_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O certificado não foi encontrado";
    case 2:
      return "O certificado está vencido";
    case 3:
      return "Não foi possível carregar o certificado";
    case 4:
      return "A senha do certificado está inválida";
    case 5:
      return "O CNPJ da empresa não foi encontrado no certificado";
    case 6:
      return "O CNPJ do certificado difere da empresa";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::status
