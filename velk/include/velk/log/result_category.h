#pragma once

#include "velk/core/result.h"

namespace velk::log::v6 {

// Failures of the log library: 1 unknown back-end.
class log_result_category final : public core::v6::result::category {
 public:
  static const log_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(core::v6::result::stack::item& item, core::v6::result::code<log_result_category, 1>, int value) const;

 private:
  log_result_category() = default;
};

}  // namespace velk::log::v6
