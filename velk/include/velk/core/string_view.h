#ifndef VELK_CORE_STRING_VIEW_H_
#define VELK_CORE_STRING_VIEW_H_

#include <string_view>

namespace velk::core::v6 {

using string_view = std::string_view;

}  // namespace velk::core::v6

#endif  // VELK_CORE_STRING_VIEW_H_
