#ifndef VELK_CORE_VERSION_H_
#define VELK_CORE_VERSION_H_

namespace velk::core::v6 {

// The run-time version of this library, "major.minor.patch".
const char* get_version_string() noexcept;

}  // namespace velk::core::v6

#endif  // VELK_CORE_VERSION_H_
