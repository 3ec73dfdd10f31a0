#include "velk/log/result_category.h"

#include <string>

namespace velk::log::v6 {

const log_result_category& log_result_category::instance() {
  static const log_result_category object;
  return object;
}

const char* log_result_category::name() const noexcept { return "velk-log"; }

const char* log_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Backend de log desconhecido";
  }
  show_invalid_value_message_and_exit(code);
}

void log_result_category::create(core::v6::result::stack::item& item, core::v6::result::code<log_result_category, 1>,
                                 int value) const {
  item.set_argument("backend", std::to_string(value));
}

}  // namespace velk::log::v6
