#include "app/servico/status/inutilizacao_result_category.h"

namespace tovra::app::servico::status {

const inutilizacao_result_category& inutilizacao_result_category::instance() {
  static const inutilizacao_result_category object;
  return object;
}

const char* inutilizacao_result_category::name() const noexcept { return "tovra-app-servico-inutilizacao"; }

const char* inutilizacao_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O ano informado não é válido";
    case 2:
      return "Os documentos desta faixa já estão inutilizados";
    case 3:
      return "O processo de inutilização foi interrompido porque algum erro ocorreu durante a análise do XML de "
             "retorno da receita";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
