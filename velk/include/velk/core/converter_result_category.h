#pragma once

#include "velk/core/result.h"

namespace velk::core::v6 {

// Failures of a text conversion: code 1 an invalid parameter (converter
// status 2), code 2 an invalid value (converter status 3).
class converter_result_category final : public result::category {
 public:
  static const converter_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(result::stack::item&, result::code<converter_result_category, 1>) const {}
  void create(result::stack::item&, result::code<converter_result_category, 2>) const {}

  // Pushes code 1 for status 2 and code 2 for status 3; nothing otherwise.
  static void push_status(result::stack& s, int status);

 private:
  converter_result_category() = default;
};

}  // namespace velk::core::v6
