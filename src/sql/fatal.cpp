#include "sql/fatal.h"

#include "app/util/fatal.h"

#include <string>

namespace TOVRA::Sql::detail {

void unreachable(const char* where) {
  const std::string texto = std::string("BUG FOUND! UNREACHABLE: ") + where;
  tovra::util::fatal(texto.c_str(), 1);
}

}  // namespace TOVRA::Sql::detail
