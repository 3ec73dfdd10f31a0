#include "app/util/util_result_category.h"

namespace tovra::app::util {

const util_result_category& util_result_category::instance() {
  static const util_result_category object;
  return object;
}

const char* util_result_category::name() const noexcept { return "tovra-app-util"; }

const char* util_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O codec não foi encontrado";
    case 2:
      return "Erro ao converter";
    case 3:
      return "Sequencia invalida removida";
    case 4:
      return "Erro ao filtrar UTF-8";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::util
