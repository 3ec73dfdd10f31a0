#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/converter.h"
#include "velk/core/expected.h"

namespace velk::erp::v10 {

// A person's tax number: 11 digits whose last two are check digits. A
// default-constructed one is empty (all zeros) and is not a valid number.
class cpf {
 public:
  cpf() = default;

  // Exactly 11 decimal digits with correct check digits; no sign, no dots.
  static velk::core::v6::expected<cpf> from_string(std::string_view texto);
  static velk::core::v6::expected<cpf> from_number(std::uint64_t numero);

  // The 11 digits, leading zeros included.
  std::string to_string() const;
  std::uint64_t to_number() const;
  bool is_empty() const;

  static bool validar(std::string_view texto);

  friend auto operator<=>(const cpf&, const cpf&) = default;
  friend bool operator==(const cpf&, const cpf&) = default;

 private:
  explicit cpf(std::string_view digitos);
  std::array<char, 11> digitos_{'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
};

}  // namespace velk::erp::v10

template <>
struct velk::core::v6::chars_converter<velk::erp::v10::cpf> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::cpf& value);
};

template <>
struct velk::core::v6::value_converter<velk::erp::v10::cpf> {
  static int make_value(velk::erp::v10::cpf& value, const char* text, std::ptrdiff_t length);
};
