#include "velk/io/path.h"

#include <cstring>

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

int chars_converter<velk::io::v6::path>::make_chars(char* buffer, std::size_t& size,
                                                   const velk::io::v6::path& value) {
    const std::string& text = value.to_string();
    if (size < text.size()) {
        size = text.size();
        return 1;
    }
    std::memcpy(buffer, text.data(), text.size());
    size = text.size();
    return 0;
}

}  // namespace velk::core::v6
