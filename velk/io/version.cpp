#include "velk/io/version.h"

namespace velk::io::v6 {

const char* get_version_string() noexcept { return "6.0.0"; }

}  // namespace velk::io::v6
