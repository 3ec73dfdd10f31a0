#include "velk/core/result.h"

#include <string>

#include "velk/core/fatal.h"

namespace velk::core::v6::result {

category::~category() = default;

void category::show_invalid_value_message_and_exit(int code) const noexcept {
  std::string text = "BUG FOUND! Código de erro inválido ";
  text += std::to_string(code);
  text += " na categoria ";
  text += name();
  fatal(text);
}

const stack::item& stack::current() const {
  if (items_.empty()) fatal("BUG FOUND! UNREACHABLE: velk::core::v6::result::stack::current");
  return items_.back();
}

stack::item& stack::current() {
  if (items_.empty()) fatal("BUG FOUND! UNREACHABLE: velk::core::v6::result::stack::current");
  return items_.back();
}

}  // namespace velk::core::v6::result
