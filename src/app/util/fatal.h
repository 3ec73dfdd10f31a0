#pragma once

namespace tovra::util {

// Writes the text unchanged (no line end added) to the standard error stream
// and ends the process with the status. For states the program itself
// computed; data from outside never ends the process.
[[noreturn]] void fatal(const char* texto, int status);

}  // namespace tovra::util
