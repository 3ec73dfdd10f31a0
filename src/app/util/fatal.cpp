#include "app/util/fatal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tovra::util {

void fatal(const char* texto, int status) {
  std::fflush(stdout);
  std::size_t restante = texto ? std::strlen(texto) : 0;
  while (restante > 0) {
    ssize_t escrito = ::write(STDERR_FILENO, texto, restante);
    if (escrito < 0) {
      if (errno == EINTR) continue;
      break;
    }
    texto += escrito;
    restante -= static_cast<std::size_t>(escrito);
  }
  std::exit(status);
}

}  // namespace tovra::util
