#pragma once

#include <string_view>

#include "velk/log/level.h"

namespace velk::log::v6 {

// What applies to the records of one category name. A rule for "a.b" also
// governs "a.b.c" unless "a.b.c" has its own rule.
class rules {
 public:
  rules() = default;

  void set_level(level value) noexcept { level_ = value; }
  level get_level() const noexcept { return level_; }

  friend bool operator==(const rules&, const rules&) = default;

 private:
  level level_ = level::information;
};

// Sets (replaces) the rules of a category name.
void set_rules(std::string_view category_name, const rules& value);

// Level used when no rule matches a category (information unless set).
void set_default_level(level value);

// Drops every rule and restores the default level.
void reset_rules();

// The level that applies to a category name: its own rule, else the rule of
// the nearest dotted prefix, else the default level.
level get_effective_level(std::string_view category_name);

}  // namespace velk::log::v6
