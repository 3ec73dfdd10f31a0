#include "velk/core/text_formatter.h"

#include <cctype>

namespace velk::core::v6 {

std::string text_formatter::format_with(std::string_view pattern, const std::function<bool(std::string&)>* writers,
                                        std::size_t count) {
  std::string out;
  out.reserve(pattern.size() + 16 * count);
  std::string arg;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += '}';
      i += 2;
      continue;
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    std::size_t close = pattern.find('}', i + 1);
    if (close == std::string_view::npos) {
      out += '<';
      out += pattern.substr(i + 1);
      out += ": Parameter parser error>";
      break;
    }
    std::string_view inside = pattern.substr(i + 1, close - i - 1);
    std::string_view name = inside.substr(0, inside.find(':'));
    bool has_params = name.size() != inside.size();
    bool numeric = !name.empty() && name.size() <= 9;
    std::size_t index = 0;
    for (char d : name) {
      if (!std::isdigit(static_cast<unsigned char>(d))) {
        numeric = false;
        break;
      }
      index = index * 10 + static_cast<std::size_t>(d - '0');
    }
    if (!numeric) {
      out += '<';
      out += inside;
      out += ": Parameter parser error>";
    } else if (has_params) {
      out += '<';
      out += name;
      out += ": Invalid param>";
    } else if (index >= count || !writers[index](arg)) {
      out += '<';
      out += name;
      out += ": Invalid value>";
    } else {
      out += arg;
    }
    i = close + 1;
  }
  return out;
}

}  // namespace velk::core::v6
