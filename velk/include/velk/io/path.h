#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velk/core/converter.h"

namespace velk::io::v6 {

// A file-system path kept as its text.
class path {
 public:
  path() = default;
  explicit path(std::string text) : text_(std::move(text)) {}

  // This path with one more component; a name beginning with "/" replaces the path.
  path cd(std::string_view name) const;

  // The last component ("" for "/" or an empty path).
  std::string get_file_name() const;

  const std::string& to_string() const noexcept { return text_; }
  bool is_empty() const noexcept { return text_.empty(); }

  friend bool operator==(const path&, const path&) = default;

 private:
  std::string text_;
};

}  // namespace velk::io::v6

namespace velk::core::v6 {

template <>
struct chars_converter<velk::io::v6::path> {
  static int make_chars(char* buffer, std::size_t& size, const velk::io::v6::path& value);
};

}  // namespace velk::core::v6
