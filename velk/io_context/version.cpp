#include "velk/io/context/version.h"

namespace velk::io::v6::context {

const char* get_version_string() noexcept { return "6.0.0"; }

}  // namespace velk::io::v6::context
