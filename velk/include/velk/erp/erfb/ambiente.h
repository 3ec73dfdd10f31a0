#pragma once

#include <cstdint>

#include "velk/core/converter.h"

namespace velk::erp::v10::erfb {

// The tax authority's environment (tpAmb 2 and 1 of the layout).
enum class ambiente : std::int32_t {
  homologacao = 0,
  producao = 1,
};

// The layout's tpAmb: 1 production, 2 homologation; 0 outside the enumeration.
int get_codigo_ambiente(ambiente a);
bool from_codigo_ambiente(int codigo, ambiente& a);

}  // namespace velk::erp::v10::erfb

// Writes "homologacao" or "producao".
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::erfb::ambiente> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::erfb::ambiente& value);
};

// Reads "homologacao" or "producao".
template <>
struct velk::core::v6::value_converter<velk::erp::v10::erfb::ambiente> {
  static int make_value(velk::erp::v10::erfb::ambiente& value, const char* text, std::ptrdiff_t length);
};
