#pragma once

#include <cstdint>

#include "velk/core/converter.h"

namespace velk::erp::v10::erfb {

// The fiscal document model.
enum class modelo : std::int32_t {
  nfe = 0,   // NF-e, model 55
  nfce = 1,  // NFC-e, model 65
};

// 55 for NF-e, 65 for NFC-e; 0 for a value outside the enumeration.
std::uint16_t get_codigo_modelo(modelo m);
// From 55 or 65; false for any other code.
bool from_codigo_modelo(std::uint16_t codigo, modelo& m);

}  // namespace velk::erp::v10::erfb

// Writes "NFe" or "NFCe".
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::erfb::modelo> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::erfb::modelo& value);
};

// Reads "NFe", "NFCe", "55" or "65".
template <>
struct velk::core::v6::value_converter<velk::erp::v10::erfb::modelo> {
  static int make_value(velk::erp::v10::erfb::modelo& value, const char* text, std::ptrdiff_t length);
};
