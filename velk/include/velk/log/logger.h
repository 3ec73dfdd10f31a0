#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "velk/core/converter.h"
#include "velk/core/text_formatter.h"
#include "velk/log/category.h"
#include "velk/log/level.h"
#include "velk/log/record.h"

namespace velk::log::v6 {

// Streamed into a logger to write its record.
struct flush_t {};
inline constexpr flush_t flush{};

// An open record: fields are added in order, then `<< flush` writes it once
// to every active back-end. A record below its category's level is dropped
// at once and its fields are not even converted. A logger destroyed without
// flush writes nothing.
class logger {
 public:
  logger(level log_level, const category& source, std::string_view message);
  logger(logger&&) noexcept = default;
  logger& operator=(logger&&) noexcept = default;
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;
  ~logger() = default;

  bool is_enabled() const noexcept { return enabled_; }

  logger& add_argument(std::string_view name, std::string_view value);

  // Any value with a velk chars_converter; one that cannot be written gives an empty text.
  template <class T>
  logger& add_argument(std::string_view name, const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return add_argument(name, std::string_view(value));
    } else {
      if (!enabled_) return *this;
      std::string text;
      if (!core::v6::to_text(value, text)) text.clear();
      return add_argument(name, std::string_view(text));
    }
  }

  logger& operator<<(flush_t);

  const record& get_record() const noexcept { return record_; }

 private:
  bool enabled_ = false;
  bool written_ = false;
  record record_;
};

logger debug(const category& source, std::string_view message);
logger information(const category& source, std::string_view message);
logger warning(const category& source, std::string_view message);
logger error(const category& source, std::string_view message);
logger critical(const category& source, std::string_view message);

// Forms that fill "{0}", "{1}", ... of the message with the velk text formatter.
template <class Arg, class... Args>
logger debug(const category& source, std::string_view pattern, const Arg& arg, const Args&... args) {
  return logger(level::debug, source, core::v6::text_formatter::format(pattern, arg, args...));
}
template <class Arg, class... Args>
logger information(const category& source, std::string_view pattern, const Arg& arg, const Args&... args) {
  return logger(level::information, source, core::v6::text_formatter::format(pattern, arg, args...));
}
template <class Arg, class... Args>
logger warning(const category& source, std::string_view pattern, const Arg& arg, const Args&... args) {
  return logger(level::warning, source, core::v6::text_formatter::format(pattern, arg, args...));
}
template <class Arg, class... Args>
logger error(const category& source, std::string_view pattern, const Arg& arg, const Args&... args) {
  return logger(level::error, source, core::v6::text_formatter::format(pattern, arg, args...));
}
template <class Arg, class... Args>
logger critical(const category& source, std::string_view pattern, const Arg& arg, const Args&... args) {
  return logger(level::critical, source, core::v6::text_formatter::format(pattern, arg, args...));
}

}  // namespace velk::log::v6
