#include "velk/io/path.h"

namespace velk::io::v6 {

path path::cd(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return path(std::string(name));
  if (name.empty()) return *this;
  std::string joined = text_;
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return path(std::move(joined));
}

std::string path::get_file_name() const {
  auto slash = text_.rfind('/');
  return slash == std::string::npos ? text_ : text_.substr(slash + 1);
}

}  // namespace velk::io::v6

namespace velk::core::v6 {

int chars_converter<velk::io::v6::path>::make_chars(char* buffer, std::size_t& size, const velk::io::v6::path& value) {
  return copy_chars(buffer, size, value.to_string());
}

}  // namespace velk::core::v6
