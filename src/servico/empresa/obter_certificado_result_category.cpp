#include "servico/empresa/obter_certificado_result_category.h"

namespace tovra::app::servico::status {

const obter_certificado_result_category& obter_certificado_result_category::instance() {
  static const obter_certificado_result_category object;
  return object;
}

const char* obter_certificado_result_category::name() const noexcept { return "tovra-app-servico-obtercertificado"; }

const char* obter_certificado_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "A obtenção do certificado está desabilitada nas configurações do servidor";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
