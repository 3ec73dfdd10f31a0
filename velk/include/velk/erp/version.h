#pragma once

namespace velk::erp::v10 {

// The library's version text, such as "10.0.0".
const char* get_version_string();

}  // namespace velk::erp::v10
