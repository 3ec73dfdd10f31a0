#pragma once

#include <string_view>

namespace velk::core::v6 {

using string_view = std::string_view;

}  // namespace velk::core::v6
