#pragma once

namespace velk::configuration::v5 {

// The run-time version of this library, "major.minor.patch".
const char* get_version_string() noexcept;

}  // namespace velk::configuration::v5
