#include "velk/core/fatal.h"

#include <unistd.h>

#include <cstdlib>

#include "velk/core/optional.h"

namespace velk::core::v6 {

void fatal(std::string_view message) noexcept {
  // write(2) directly: this may run in any state, even with stdio locked.
  const char* p = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  (void)!::write(STDERR_FILENO, "\n", 1);
  std::_Exit(1);
}

namespace detail {
void optional_empty_access() noexcept {
  fatal("BUG FOUND! Verifique se há valor no optional antes de chamar o método 'T &&value()'");
}
}  // namespace detail

}  // namespace velk::core::v6
