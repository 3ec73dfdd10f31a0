#include "velk/core/decimal.h"

#include <limits>
#include <string>
#include <string_view>

namespace velk::core::v6 {

bool decimal::rescale(std::uint16_t factor) noexcept {
  std::int64_t n = number_;
  std::uint16_t f = factor_;
  while (f < factor) {
    if (n > std::numeric_limits<std::int64_t>::max() / 10 || n < std::numeric_limits<std::int64_t>::min() / 10)
      return false;
    n *= 10;
    ++f;
  }
  while (f > factor) {
    if (n % 10 != 0) return false;
    n /= 10;
    --f;
  }
  number_ = n;
  factor_ = f;
  return true;
}

int chars_converter<decimal>::make_chars(char* buffer, std::size_t& size, const decimal& v) noexcept {
  // Magnitude as unsigned so that INT64_MIN has a text too.
  std::uint64_t mag =
      v.get_number() < 0 ? 0 - static_cast<std::uint64_t>(v.get_number()) : static_cast<std::uint64_t>(v.get_number());
  char digits[24];
  std::size_t nd = 0;
  do {
    digits[nd++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  std::size_t factor = v.get_factor();
  std::size_t int_digits = nd > factor ? nd - factor : 1;
  std::size_t needed = (v.get_number() < 0 ? 1 : 0) + int_digits + (factor ? 1 + factor : 0);
  if (buffer == nullptr || size < needed) {
    size = needed;
    return converter_buffer_too_small;
  }
  std::size_t pos = 0;
  if (v.get_number() < 0) buffer[pos++] = '-';
  // digits[] is least significant first; position k counts from the most significant of int+frac.
  std::size_t total = int_digits + factor;
  for (std::size_t k = 0; k < total; ++k) {
    if (k == int_digits) buffer[pos++] = '.';
    std::size_t idx = total - 1 - k;  // power of ten of this digit
    buffer[pos++] = idx < nd ? digits[idx] : '0';
  }
  size = pos;
  return converter_ok;
}

int value_converter<decimal>::make_value(decimal& value, const char* text, std::ptrdiff_t length) noexcept {
  if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
  std::string_view t(text ? text : "", static_cast<std::size_t>(length));
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  if (t.empty()) return converter_invalid_value;
  std::uint64_t mag = 0;
  std::uint16_t factor = 0;
  bool seen_point = false;
  bool seen_digit = false;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (char c : t) {
    if (c == '.') {
      if (seen_point || !seen_digit) return converter_invalid_value;
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') return converter_invalid_value;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (mag > (limit - d) / 10) return converter_invalid_value;
    mag = mag * 10 + d;
    seen_digit = true;
    if (seen_point) ++factor;
  }
  if (seen_point && factor == 0) return converter_invalid_value;
  std::int64_t n = negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  value = decimal(n, factor);
  return converter_ok;
}

}  // namespace velk::core::v6
