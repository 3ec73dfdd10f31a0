#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "velk/core/converter.h"
#include "velk/core/result.h"

namespace velk::log::v6 {

// Where records go. Several back-ends may be active at once.
enum class backend : std::uint8_t {
  console = 0,    // one line per record on the standard error stream
  syslog = 1,     // the system logger
  daemon = 2,     // the systemd journal when its socket exists, else the system logger
  capturing = 3,  // kept in memory, for tests
};

const char* to_text(backend value) noexcept;

// Turns a back-end on (enable true) or off. An unknown value pushes code 1 of
// log_result_category and changes nothing.
void set_backend(backend value, bool enable, core::v6::result::stack& stack);

// The same for every back-end of the set; the first unknown value stops the walk.
void set_backend(const std::set<backend>& values, bool enable, core::v6::result::stack& stack);

// Whether the back-end is on.
bool is_backend_enabled(backend value);

}  // namespace velk::log::v6

namespace velk::core::v6 {

template <>
struct chars_converter<velk::log::v6::backend> {
  static int make_chars(char* buffer, std::size_t& size, const velk::log::v6::backend& value);
};

template <>
struct value_converter<velk::log::v6::backend> {
  static int make_value(velk::log::v6::backend& value, const char* text, std::ptrdiff_t length);
};

}  // namespace velk::core::v6
