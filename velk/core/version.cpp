#include "velk/core/version.h"

namespace velk::core::v6 {

const char* get_version_string() noexcept { return "6.0.0"; }

}  // namespace velk::core::v6
