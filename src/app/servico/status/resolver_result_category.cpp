#include "app/servico/status/resolver_result_category.h"

namespace tovra::app::servico::status {

const resolver_result_category& resolver_result_category::instance() {
  static const resolver_result_category object;
  return object;
}

const char* resolver_result_category::name() const noexcept { return "tovra-app-servico-resolver"; }

const char* resolver_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Chave de acesso da nota substituta não tem valor";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
