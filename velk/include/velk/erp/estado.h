#pragma once

#include <cstdint>
#include <string_view>

#include "velk/core/converter.h"

namespace velk::erp::v10 {

// A Brazilian state (unidade federativa); each enumerator's value is the
// state's IBGE code.
enum class estado : std::int32_t {
  ro = 11,
  ac = 12,
  am = 13,
  rr = 14,
  pa = 15,
  ap = 16,
  to = 17,
  ma = 21,
  pi = 22,
  ce = 23,
  rn = 24,
  pb = 25,
  pe = 26,
  al = 27,
  se = 28,
  ba = 29,
  mg = 31,
  es = 32,
  rj = 33,
  sp = 35,
  pr = 41,
  sc = 42,
  rs = 43,
  ms = 50,
  mt = 51,
  go = 52,
  df = 53,
};

std::uint16_t get_codigo_ibge(estado uf);
// The two capital letters ("SP"); empty for a value outside the enumeration.
std::string_view get_sigla(estado uf);
bool is_valid(estado uf);
// From an IBGE code; false when no state has it.
bool from_codigo_ibge(std::uint16_t codigo, estado& uf);
// From the two capital letters; false when unknown.
bool from_sigla(std::string_view sigla, estado& uf);

}  // namespace velk::erp::v10

// Writes the state's letters.
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::estado> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::estado& value);
};

// Reads the state's letters or its IBGE code in decimal.
template <>
struct velk::core::v6::value_converter<velk::erp::v10::estado> {
  static int make_value(velk::erp::v10::estado& value, const char* text, std::ptrdiff_t length);
};
