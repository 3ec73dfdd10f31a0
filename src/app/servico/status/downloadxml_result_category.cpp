#include "app/servico/status/downloadxml_result_category.h"

namespace tovra::app::servico::status {

const downloadxmlresult_category& downloadxmlresult_category::instance() {
  static const downloadxmlresult_category object;
  return object;
}

const char* downloadxmlresult_category::name() const noexcept { return "tovra-app-servico-downloadxml"; }

const char* downloadxmlresult_category::message(int code) const {
  switch (code) {
    case 1:
      return "Nenhum XML foi encontrado com o filtro selecionado";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
