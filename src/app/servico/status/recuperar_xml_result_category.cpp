#include "app/servico/status/recuperar_xml_result_category.h"

namespace tovra::app::servico::status {

const recuperar_xml_result_category& recuperar_xml_result_category::instance() {
  static const recuperar_xml_result_category object;
  return object;
}

const char* recuperar_xml_result_category::name() const noexcept { return "tovra-app-servico-recuperarxml"; }

const char* recuperar_xml_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O XML de envio ou de resposta da autorização não está disponível";
    case 2:
      return "O XML de envio ou de resposta de evento não está disponível";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
