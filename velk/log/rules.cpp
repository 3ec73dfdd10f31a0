#include "velk/log/rules.h"

#include "registry.h"

namespace velk::log::v6 {

void set_rules(std::string_view category_name, const rules& value) {
  detail::registry::instance().set_rules(category_name, value);
}

void set_default_level(level value) { detail::registry::instance().set_default_level(value); }

void reset_rules() { detail::registry::instance().reset_rules(); }

level get_effective_level(std::string_view category_name) {
  return detail::registry::instance().effective_level(category_name);
}

}  // namespace velk::log::v6
