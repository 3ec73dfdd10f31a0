#include "configuration/database_type.h"

#include <cstring>
#include <string_view>

namespace tovra::configuration {

int to_chars(char* buffer, std::size_t& size, database_type value) {
  if (size <= 6) {
    size = 7;
    return 1;
  }
  std::string_view t;
  switch (value) {
    case database_type::data:
      t = "data";
      break;
    case database_type::xml:
      t = "xml";
      break;
    default:
      return 3;
  }
  std::memcpy(buffer, t.data(), t.size());
  size = t.size();
  return 0;
}

}  // namespace tovra::configuration
