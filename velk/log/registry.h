#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "velk/log/backend.h"
#include "velk/log/record.h"
#include "velk/log/rules.h"

namespace velk::log::v6::detail {

// Writers of the back-ends; each is called with the registry's write lock held.
void write_console(const record& entry);
void write_daemon(const record& entry, bool journal_allowed);
void close_daemon();

// Process-wide state of the library. It is never destroyed, so records written
// during static destruction still find it.
class registry {
 public:
  static registry& instance();

  void enable(backend value, bool on);
  bool is_enabled(backend value) const;

  void set_rules(std::string_view name, const rules& value);
  void set_default_level(level value);
  void reset_rules();
  level effective_level(std::string_view name) const;
  // The lowest level that any category lets through: a record below it is
  // dropped without taking the rules' lock.
  level lowest_level() const noexcept { return lowest_level_.load(std::memory_order_relaxed); }

  void write(const record& entry);

  std::vector<record> captured() const;
  void clear_captured();

 private:
  registry() = default;
  // Caller holds the rules' lock exclusively.
  void update_lowest_level();

  mutable std::shared_mutex rules_mutex_;
  std::unordered_map<std::string, rules> rules_;
  level default_level_ = level::information;
  std::atomic<level> lowest_level_{level::information};

  mutable std::mutex write_mutex_;
  std::set<backend> backends_;
  std::vector<record> captured_;
};

}  // namespace velk::log::v6::detail
