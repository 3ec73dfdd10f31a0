#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace velk::core::v6 {

// Results of the text converters.
enum converter_status : int {
  converter_ok = 0,
  converter_buffer_too_small = 1,  // size set to the bytes needed
  converter_invalid_parameter = 2,
  converter_invalid_value = 3,
};

// Value to text: make_chars(buffer, size, value). `size` is the buffer's
// capacity on entry and the bytes written (or needed, after result 1) on exit.
// No terminating zero is written. Specialised per type.
template <class T, class = void>
struct chars_converter;

// Text to value: make_value(value, text, length). The value is left unchanged
// on failure. Specialised per type.
template <class T, class = void>
struct value_converter;

// Writes a text under the converter protocol: converter_ok with `size` set to
// the text's length, or converter_buffer_too_small with `size` set to the room
// needed.
inline int copy_chars(char* buffer, std::size_t& size, std::string_view text) noexcept {
  if (size < text.size() || (buffer == nullptr && !text.empty())) {
    size = text.size();
    return converter_buffer_too_small;
  }
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  size = text.size();
  return converter_ok;
}

template <class T>
struct chars_converter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static int make_chars(char* buffer, std::size_t& size, const T& value) noexcept {
    char tmp[24];
    auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, value);
    if (ec != std::errc{}) return converter_invalid_value;
    return copy_chars(buffer, size, std::string_view(tmp, static_cast<std::size_t>(end - tmp)));
  }
};

template <class T>
struct value_converter<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  // Decimal digits with an optional leading '-' for signed types; the whole
  // text must be consumed and the value must fit the type.
  static int make_value(T& value, const char* text, std::ptrdiff_t length) noexcept {
    if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
    if (length == 0) return converter_invalid_value;
    if (text[0] == '+') return converter_invalid_value;
    T parsed{};
    auto [end, ec] = std::from_chars(text, text + length, parsed, 10);
    if (ec != std::errc{} || end != text + length) return converter_invalid_value;
    value = parsed;
    return converter_ok;
  }
};

template <>
struct chars_converter<bool> {
  static int make_chars(char* buffer, std::size_t& size, const bool& value) noexcept {
    return copy_chars(buffer, size, value ? "true" : "false");
  }
};

template <>
struct value_converter<bool> {
  static int make_value(bool& value, const char* text, std::ptrdiff_t length) noexcept {
    if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
    std::string_view t(text ? text : "", static_cast<std::size_t>(length));
    if (t == "true")
      value = true;
    else if (t == "false")
      value = false;
    else
      return converter_invalid_value;
    return converter_ok;
  }
};

template <>
struct chars_converter<std::string_view> {
  static int make_chars(char* buffer, std::size_t& size, const std::string_view& value) noexcept {
    return copy_chars(buffer, size, value);
  }
};

template <>
struct chars_converter<std::string> {
  static int make_chars(char* buffer, std::size_t& size, const std::string& value) noexcept {
    return copy_chars(buffer, size, value);
  }
};

template <>
struct value_converter<std::string> {
  static int make_value(std::string& value, const char* text, std::ptrdiff_t length) {
    if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
    value.assign(text ? text : "", static_cast<std::size_t>(length));
    return converter_ok;
  }
};

template <>
struct chars_converter<const char*> {
  static int make_chars(char* buffer, std::size_t& size, const char* const& value) noexcept {
    if (value == nullptr) return converter_invalid_parameter;
    return copy_chars(buffer, size, value);
  }
};

template <std::size_t N>
struct chars_converter<char[N]> {
  static int make_chars(char* buffer, std::size_t& size, const char (&value)[N]) noexcept {
    return copy_chars(buffer, size, std::string_view(value, ::strnlen(value, N)));
  }
};

template <class T>
concept has_chars_converter = requires(char* b, std::size_t& s, const T& v) {
  { chars_converter<T>::make_chars(b, s, v) } -> std::convertible_to<int>;
};

template <class T>
concept has_value_converter = requires(T& v, const char* t, std::ptrdiff_t n) {
  { value_converter<T>::make_value(v, t, n) } -> std::convertible_to<int>;
};

// Runs a chars_converter the way every caller does: a 256-byte buffer first,
// then one of the size the converter asks for. Returns the converter's final
// status; `out` holds the text only on status 0 and is empty otherwise.
template <class T>
int make_text(const T& value, std::string& out) {
  out.resize(256);
  std::size_t size = out.size();
  int status = chars_converter<T>::make_chars(out.data(), size, value);
  if (status == converter_buffer_too_small) {
    out.resize(size);
    status = chars_converter<T>::make_chars(out.data(), size, value);
  }
  if (status != converter_ok) {
    out.clear();
    return status == converter_buffer_too_small ? converter_invalid_value : status;
  }
  out.resize(size);
  return converter_ok;
}

// True when the value could be written; `out` then holds its text.
template <class T>
bool to_text(const T& value, std::string& out) {
  return make_text(value, out) == converter_ok;
}

template <class T>
int from_text(T& value, std::string_view text) {
  return value_converter<T>::make_value(value, text.data(), static_cast<std::ptrdiff_t>(text.size()));
}

}  // namespace velk::core::v6
