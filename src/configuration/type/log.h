#pragma once

#include <set>
#include <string>
#include <unordered_map>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/log/backend.h"
#include "velk/log/rules.h"

namespace tovra::configuration::type {

// "log.json": the log back-ends and the level rule of each category name.
class log {
 public:
  std::set<velk::log::v6::backend> backends() const { return backends_; }
  std::unordered_map<std::string, velk::log::v6::rules> rules() const { return rules_; }

  // Builds nothing partial and logs nothing (logging is not up yet).
  static velk::core::v6::expected<log> montar(const velk::core::v6::byte_array& bytes);

 private:
  std::set<velk::log::v6::backend> backends_;
  std::unordered_map<std::string, velk::log::v6::rules> rules_;
};

}  // namespace tovra::configuration::type
