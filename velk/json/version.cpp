#include "velk/json/version.h"

namespace velk::json::v6 {

const char* get_version_string() noexcept { return "6.0.0"; }

}  // namespace velk::json::v6
