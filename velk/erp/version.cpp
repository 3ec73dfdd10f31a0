#include "velk/erp/version.h"

namespace velk::erp::v10 {

const char* get_version_string() { return "10.0.0"; }

}  // namespace velk::erp::v10
