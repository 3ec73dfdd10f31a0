#pragma once

#include <string>
#include <string_view>

namespace velk::configuration::v5::util {

// Stored form of the password members of configuration files: the text's
// bytes in standard base64 (RFC 4648, with padding). This only keeps a
// password from being read at a glance; the file's owner and mode are what
// protect it.
std::string encode(std::string_view plain);

// The inverse of encode. A text that is not padded base64 of the standard
// alphabet decodes to the empty text.
std::string decode(std::string_view stored);

}  // namespace velk::configuration::v5::util
