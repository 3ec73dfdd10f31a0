#include "velk/erp/erfb/nfe/servico/result_category.h"

namespace velk::erp::v10::erfb::nfe {

const servico_result_category& servico_result_category::instance() {
  static const servico_result_category c;
  return c;
}

const char* servico_result_category::name() const noexcept { return "velk-erp-erfb-servico"; }

const char* servico_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Falha na comunicação com o web service da receita";
    case 2:
      return "Não foi possível processar a resposta do web service da receita";
    case 3:
      return "A receita não respondeu dentro do tempo limite";
    case 4:
      return "O certificado ou a cadeia de certificação não pode ser usado";
    case 5:
      return "O web server não implementa o serviço";
    case 6:
      return "Falha na comunicação com o web service da receita; nada foi enviado";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace velk::erp::v10::erfb::nfe
