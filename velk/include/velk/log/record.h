#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "velk/log/level.h"

namespace velk::log::v6 {

// A named text field of a record; names may repeat within one record.
struct field {
  std::string name;
  std::string value;

  friend bool operator==(const field&, const field&) = default;
};

// One log line before a back-end formats it. Texts are kept as given; the
// back-ends escape what would break their output.
struct record {
  level log_level = level::information;
  std::string category_name;
  std::string message;
  std::vector<field> fields;
  std::chrono::system_clock::time_point when;
};

}  // namespace velk::log::v6
