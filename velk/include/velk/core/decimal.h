#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/core/converter.h"

namespace velk::core::v6 {

// A decimal number: an unscaled 64-bit integer and a factor, the value being
// number x 10^-factor. 12.50 is (1250, 2).
class decimal {
 public:
  constexpr decimal() noexcept = default;
  constexpr decimal(std::int64_t number, std::uint16_t factor) noexcept : number_(number), factor_(factor) {}

  constexpr std::int64_t get_number() const noexcept { return number_; }
  constexpr std::uint16_t get_factor() const noexcept { return factor_; }
  constexpr void set_number(std::int64_t n) noexcept { number_ = n; }
  constexpr void set_factor(std::uint16_t f) noexcept { factor_ = f; }

  // The same value at another factor; false (value unchanged) when it does
  // not fit or would lose digits.
  bool rescale(std::uint16_t factor) noexcept;

  // Equal representation (number and factor), not numeric equality.
  constexpr bool operator==(const decimal&) const noexcept = default;

 private:
  std::int64_t number_ = 0;
  std::uint16_t factor_ = 0;
};

// "-12.50" for (-1250, 2); "7" for (7, 0). Reading takes an optional '-', digits
// and an optional '.' with digits; the factor is the count of fraction digits.
template <>
struct chars_converter<decimal> {
  static int make_chars(char* buffer, std::size_t& size, const decimal& value) noexcept;
};
template <>
struct value_converter<decimal> {
  static int make_value(decimal& value, const char* text, std::ptrdiff_t length) noexcept;
};

}  // namespace velk::core::v6
