#pragma once

#include <string_view>

namespace velk::core::v6 {

// Writes the message and a newline to the standard error stream and ends the
// process with status 1. For states the program itself can never reach.
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace velk::core::v6
