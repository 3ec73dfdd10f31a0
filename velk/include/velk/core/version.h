#pragma once

namespace velk::core::v6 {

// The run-time version of this library, "major.minor.patch".
const char* get_version_string() noexcept;

}  // namespace velk::core::v6
