#pragma once

#include "velk/core/result.h"

namespace velk::json::v6 {

// Failures of loading and saving JSON. Codes 1 to 17 follow the parser's
// error kinds; 30 and above are this module's own.
class json_result_category final : public velk::core::v6::result::category {
 public:
  enum code : int {
    document_empty = 1,
    root_not_singular = 2,
    value_invalid = 3,
    object_miss_name = 4,
    object_miss_colon = 5,
    object_miss_comma_or_curly_bracket = 6,
    array_miss_comma_or_square_bracket = 7,
    string_unicode_escape_invalid_hex = 8,
    string_unicode_surrogate_invalid = 9,
    string_escape_invalid = 10,
    string_miss_quotation_mark = 11,
    string_invalid_encoding = 12,
    number_too_big = 13,
    number_miss_fraction = 14,
    number_miss_exponent = 15,
    termination = 16,
    unspecific_syntax_error = 17,
    nesting_too_deep = 30,
    invalid_number = 31,
    write_failure = 32,
  };

  static const json_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;
};

}  // namespace velk::json::v6
