#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/core/converter.h"

namespace velk::log::v6 {

// Severity of a record; a category's rule lets through records at or above its level.
enum class level : std::uint8_t {
  debug = 0,
  information = 1,
  warning = 2,
  error = 3,
  critical = 4,
  off = 5,
};

// Text of a level ("debug", "information", ...), nullptr for a value outside the enumeration.
const char* to_text(level value) noexcept;

}  // namespace velk::log::v6

namespace velk::core::v6 {

template <>
struct chars_converter<velk::log::v6::level> {
  static int make_chars(char* buffer, std::size_t& size, const velk::log::v6::level& value);
};

template <>
struct value_converter<velk::log::v6::level> {
  static int make_value(velk::log::v6::level& value, const char* text, std::ptrdiff_t length);
};

}  // namespace velk::core::v6
