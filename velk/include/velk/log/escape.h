#pragma once

#include <string>
#include <string_view>

namespace velk::log::v6 {

// Makes a text safe for a one-line output: control bytes become "\n", "\r",
// "\t" or "\xHH" and a backslash is doubled, so an outside text can never
// start a line of its own. Bytes of 0x80 and above (UTF-8) stay as they are.
std::string escape_text(std::string_view text);

}  // namespace velk::log::v6
