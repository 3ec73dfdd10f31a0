#pragma once

namespace velk::log::v6 {

const char* get_version_string() noexcept;

}  // namespace velk::log::v6
