#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/converter.h"
#include "velk/core/expected.h"

namespace velk::erp::v10 {

namespace erfb {
class chave_acesso;
}

// A company's tax number: 14 digits whose last two are check digits. A
// default-constructed one is empty (all zeros) and is not a valid number.
class cnpj {
 public:
  cnpj() = default;

  // Exactly 14 decimal digits with correct check digits.
  static velk::core::v6::expected<cnpj> from_string(std::string_view texto);
  // The number without leading zeros; at most 14 digits, check digits correct.
  static velk::core::v6::expected<cnpj> from_number(std::uint64_t numero);

  // The 14 digits, leading zeros included.
  std::string to_string() const;
  std::uint64_t to_number() const;
  bool is_empty() const;
  // The first eight digits, which name the company across its branches.
  std::string_view get_raiz() const { return std::string_view(digitos_.data(), 8); }

  static bool validar(std::string_view texto);

  friend auto operator<=>(const cnpj&, const cnpj&) = default;
  friend bool operator==(const cnpj&, const cnpj&) = default;

 private:
  friend class erfb::chave_acesso;
  explicit cnpj(std::string_view digitos);
  std::array<char, 14> digitos_{'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
};

}  // namespace velk::erp::v10

template <>
struct velk::core::v6::chars_converter<velk::erp::v10::cnpj> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::cnpj& value);
};

template <>
struct velk::core::v6::value_converter<velk::erp::v10::cnpj> {
  static int make_value(velk::erp::v10::cnpj& value, const char* text, std::ptrdiff_t length);
};
