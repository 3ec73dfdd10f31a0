#include "velk/log/logger.h"

#include "registry.h"

namespace velk::log::v6 {

logger::logger(level log_level, const category& source, std::string_view message) {
  auto& registry = detail::registry::instance();
  if (log_level < registry.lowest_level()) return;
  level threshold = registry.effective_level(source.get_name());
  enabled_ = log_level != level::off && threshold != level::off && log_level >= threshold;
  if (!enabled_) return;
  record_.log_level = log_level;
  record_.category_name = source.get_name();
  record_.message.assign(message);
  record_.when = std::chrono::system_clock::now();
}

logger& logger::add_argument(std::string_view name, std::string_view value) {
  if (enabled_ && !written_) record_.fields.push_back(field{std::string(name), std::string(value)});
  return *this;
}

logger& logger::operator<<(flush_t) {
  if (enabled_ && !written_) {
    written_ = true;
    detail::registry::instance().write(record_);
  }
  return *this;
}

logger debug(const category& source, std::string_view message) { return logger(level::debug, source, message); }

logger information(const category& source, std::string_view message) {
  return logger(level::information, source, message);
}

logger warning(const category& source, std::string_view message) { return logger(level::warning, source, message); }

logger error(const category& source, std::string_view message) { return logger(level::error, source, message); }

logger critical(const category& source, std::string_view message) { return logger(level::critical, source, message); }

}  // namespace velk::log::v6
