#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

const requisicao_result_category& requisicao_result_category::instance() {
  static const requisicao_result_category c;
  return c;
}
const char* requisicao_result_category::name() const noexcept { return "velk-erp-erfb-requisicao"; }
const char* requisicao_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Valor inválido para o campo";
    case 2:
      return "Tipo de evento não suportado";
    case 3:
      return "A resposta não corresponde à requisição";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
