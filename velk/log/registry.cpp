#include "registry.h"

#include <algorithm>

namespace velk::log::v6::detail {

registry& registry::instance() {
  static registry* const object = new registry();
  return *object;
}

void registry::enable(backend value, bool on) {
  std::lock_guard lock(write_mutex_);
  if (on) {
    backends_.insert(value);
  } else {
    backends_.erase(value);
    if (value == backend::daemon || value == backend::syslog) close_daemon();
  }
}

bool registry::is_enabled(backend value) const {
  std::lock_guard lock(write_mutex_);
  return backends_.count(value) != 0;
}

void registry::set_rules(std::string_view name, const rules& value) {
  std::unique_lock lock(rules_mutex_);
  rules_.insert_or_assign(std::string(name), value);
  update_lowest_level();
}

void registry::set_default_level(level value) {
  std::unique_lock lock(rules_mutex_);
  default_level_ = value;
  update_lowest_level();
}

void registry::reset_rules() {
  std::unique_lock lock(rules_mutex_);
  rules_.clear();
  default_level_ = level::information;
  update_lowest_level();
}

void registry::update_lowest_level() {
  level lowest = default_level_;
  for (const auto& [name, value] : rules_) lowest = std::min(lowest, value.get_level());
  lowest_level_.store(lowest, std::memory_order_relaxed);
}

level registry::effective_level(std::string_view name) const {
  std::shared_lock lock(rules_mutex_);
  if (rules_.empty()) return default_level_;
  std::string key(name);
  for (;;) {
    auto found = rules_.find(key);
    if (found != rules_.end()) return found->second.get_level();
    auto dot = key.rfind('.');
    if (dot == std::string::npos) break;
    key.resize(dot);
  }
  return default_level_;
}

void registry::write(const record& entry) {
  std::lock_guard lock(write_mutex_);
  for (backend value : backends_) {
    switch (value) {
      case backend::console:
        write_console(entry);
        break;
      case backend::syslog:
        write_daemon(entry, false);
        break;
      case backend::daemon:
        write_daemon(entry, true);
        break;
      case backend::capturing:
        captured_.push_back(entry);
        break;
    }
  }
}

std::vector<record> registry::captured() const {
  std::lock_guard lock(write_mutex_);
  return captured_;
}

void registry::clear_captured() {
  std::lock_guard lock(write_mutex_);
  captured_.clear();
}

}  // namespace velk::log::v6::detail
