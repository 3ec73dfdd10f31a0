#include "app/servico/status/impressao_result_category.h"

namespace tovra::app::servico::status {

const impressao_result_category& impressao_result_category::instance() {
  static const impressao_result_category object;
  return object;
}

const char* impressao_result_category::name() const noexcept { return "tovra-app-servico-impressao"; }

const char* impressao_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O documento não possui carta de correção";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
