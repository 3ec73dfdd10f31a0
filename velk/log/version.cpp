#include "velk/log/version.h"

namespace velk::log::v6 {

const char* get_version_string() noexcept { return "6.0.0"; }

}  // namespace velk::log::v6
