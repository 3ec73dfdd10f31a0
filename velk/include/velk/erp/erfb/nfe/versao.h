#pragma once

#include <cstdint>

#include "velk/core/converter.h"

namespace velk::erp::v10::erfb::nfe {

// The NF-e layout version.
enum class versao : std::int32_t {
  v3_10 = 0,
  v4_00 = 1,
};

}  // namespace velk::erp::v10::erfb::nfe

// Writes "3.10" or "4.00".
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::erfb::nfe::versao> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::erfb::nfe::versao& value);
};

// Reads "3.10" or "4.00".
template <>
struct velk::core::v6::value_converter<velk::erp::v10::erfb::nfe::versao> {
  static int make_value(velk::erp::v10::erfb::nfe::versao& value, const char* text, std::ptrdiff_t length);
};
