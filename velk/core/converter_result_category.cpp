#include "velk/core/converter_result_category.h"

namespace velk::core::v6 {

const converter_result_category& converter_result_category::instance() {
  static const converter_result_category the_instance;
  return the_instance;
}

const char* converter_result_category::name() const noexcept { return "velk-core-converter"; }

const char* converter_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Parâmetro inválido para a conversão";
    case 2:
      return "Valor inválido para a conversão";
  }
  show_invalid_value_message_and_exit(code);
}

void converter_result_category::push_status(result::stack& s, int status) {
  if (status == converter_invalid_parameter) {
    result::push<converter_result_category, 1>(s);
  } else if (status == converter_invalid_value || status == converter_buffer_too_small) {
    result::push<converter_result_category, 2>(s);
  }
}

}  // namespace velk::core::v6
