#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "velk/core/converter.h"

namespace velk::core::v6 {

// Replaces "{0}", "{1}", ... in a pattern by the texts of the arguments,
// written through their chars_converter. "{{" and "}}" stand for braces.
// A placeholder whose argument cannot be written, or that names no argument,
// becomes "<N: Invalid value>"; one with parameters ("{0:x}") becomes
// "<N: Invalid param>"; a malformed one ("{a}", an unclosed "{") becomes
// "<...: Parameter parser error>".
class text_formatter {
 public:
  template <class... Args>
  static std::string format(std::string_view pattern, const Args&... args) {
    std::array<std::function<bool(std::string&)>, sizeof...(Args)> writers{
        std::function<bool(std::string&)>([&args](std::string& out) { return to_text(args, out); })...};
    return format_with(pattern, writers.data(), writers.size());
  }

 private:
  static std::string format_with(std::string_view pattern, const std::function<bool(std::string&)>* writers,
                                 std::size_t count);
};

}  // namespace velk::core::v6
