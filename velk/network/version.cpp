#include "velk/network/version.h"

namespace velk::network::v8 {

const char* get_version_string() noexcept { return "8.0.0"; }

}  // namespace velk::network::v8
