#include "velk/configuration/version.h"

namespace velk::configuration::v5 {

const char* get_version_string() noexcept { return "5.0.0"; }

}  // namespace velk::configuration::v5
