#include "velk/log/backend.h"

#include <string_view>

#include "registry.h"
#include "velk/log/capturing.h"
#include "velk/log/result_category.h"

namespace velk::log::v6 {

namespace {

constexpr backend all_backends[] = {backend::console, backend::syslog, backend::daemon, backend::capturing};

bool is_known(backend value) {
  for (backend known : all_backends)
    if (known == value) return true;
  return false;
}

}  // namespace

const char* to_text(backend value) noexcept {
  switch (value) {
    case backend::console:
      return "console";
    case backend::syslog:
      return "syslog";
    case backend::daemon:
      return "daemon";
    case backend::capturing:
      return "capturing";
  }
  return nullptr;
}

void set_backend(backend value, bool enable, core::v6::result::stack& stack) {
  if (!is_known(value)) {
    auto& item = stack.push_item(log_result_category::instance(), 1);
    log_result_category::instance().create(item, core::v6::result::code<log_result_category, 1>{},
                                           static_cast<int>(value));
    return;
  }
  detail::registry::instance().enable(value, enable);
}

void set_backend(const std::set<backend>& values, bool enable, core::v6::result::stack& stack) {
  for (backend value : values) {
    set_backend(value, enable, stack);
    if (stack.failed()) return;
  }
}

bool is_backend_enabled(backend value) { return detail::registry::instance().is_enabled(value); }

namespace capturing {

std::vector<record> get_records() { return detail::registry::instance().captured(); }

void clear() { detail::registry::instance().clear_captured(); }

}  // namespace capturing

}  // namespace velk::log::v6

namespace velk::core::v6 {

int chars_converter<velk::log::v6::backend>::make_chars(char* buffer, std::size_t& size,
                                                        const velk::log::v6::backend& value) {
  const char* text = velk::log::v6::to_text(value);
  if (text == nullptr) return 3;
  return copy_chars(buffer, size, text);
}

int value_converter<velk::log::v6::backend>::make_value(velk::log::v6::backend& value, const char* text,
                                                        std::ptrdiff_t length) {
  if (text == nullptr || length < 0) return 2;
  std::string_view given(text, static_cast<std::size_t>(length));
  for (auto candidate : velk::log::v6::all_backends) {
    if (given == velk::log::v6::to_text(candidate)) {
      value = candidate;
      return 0;
    }
  }
  return 3;
}

}  // namespace velk::core::v6
