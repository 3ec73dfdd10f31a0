#pragma once

namespace velk::network::v8 {

const char* get_version_string() noexcept;

}  // namespace velk::network::v8
