#pragma once

#include <sys/types.h>

#include <cstddef>

namespace tovra::test {

// What a process holds, read from /proc: its open descriptors (only its
// sockets when asked), and the TCP connections of its network to a port by
// state (a connection the other side closed and this one did not is in
// CLOSE-WAIT).
std::size_t descritores(pid_t pid, bool so_soquetes = false);

struct conexoes_tcp {
  std::size_t estabelecidas = 0;
  std::size_t close_wait = 0;
};
conexoes_tcp conexoes_para(pid_t pid, int porta);

// The TCP sockets of this process's network whose local end is on the port:
// listening, in TIME-WAIT (what is left of a connection this end closed
// first), in any other state.
struct soquetes_locais {
  std::size_t escutando = 0;
  std::size_t time_wait = 0;
  std::size_t outros = 0;
};
soquetes_locais soquetes_na_porta(int porta);

}  // namespace tovra::test
