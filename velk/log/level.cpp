#include "velk/log/level.h"

#include <string_view>

namespace velk::log::v6 {

namespace {

constexpr level all_levels[] = {level::debug, level::information, level::warning,
                                level::error, level::critical,    level::off};

}  // namespace

const char* to_text(level value) noexcept {
  switch (value) {
    case level::debug:
      return "debug";
    case level::information:
      return "information";
    case level::warning:
      return "warning";
    case level::error:
      return "error";
    case level::critical:
      return "critical";
    case level::off:
      return "off";
  }
  return nullptr;
}

}  // namespace velk::log::v6

namespace velk::core::v6 {

int chars_converter<velk::log::v6::level>::make_chars(char* buffer, std::size_t& size,
                                                      const velk::log::v6::level& value) {
  const char* text = velk::log::v6::to_text(value);
  if (text == nullptr) return 3;
  return copy_chars(buffer, size, text);
}

int value_converter<velk::log::v6::level>::make_value(velk::log::v6::level& value, const char* text,
                                                      std::ptrdiff_t length) {
  if (text == nullptr || length < 0) return 2;
  std::string_view given(text, static_cast<std::size_t>(length));
  for (auto candidate : velk::log::v6::all_levels) {
    if (given == velk::log::v6::to_text(candidate)) {
      value = candidate;
      return 0;
    }
  }
  return 3;
}

}  // namespace velk::core::v6
