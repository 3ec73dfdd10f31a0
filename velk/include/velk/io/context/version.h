#pragma once

namespace velk::io::v6::context {

const char* get_version_string() noexcept;

}  // namespace velk::io::v6::context
