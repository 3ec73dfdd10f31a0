#pragma once

#include "velk/core/result.h"

namespace tovra::app::util {

// Result category "tovra-app-util": what the UTF-8 filter had to do.
class util_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<util_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const util_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item&, code<1>) const {}
  void create(item&, code<2>) const {}
  void create(item&, code<3>) const {}
  void create(item&, code<4>) const {}

 private:
  util_result_category() = default;
};

}  // namespace tovra::app::util
