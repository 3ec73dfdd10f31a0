#include "support/porta.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace tovra::test {

namespace {

bool ligavel(std::uint16_t porta) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(porta);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

std::uint16_t porta_livre() {
  static thread_local std::mt19937 gerador{std::random_device{}()};
  int alto = 32767;
  std::ifstream faixa("/proc/sys/net/ipv4/ip_local_port_range");
  int primeira = 0;
  if (faixa >> primeira && primeira > 21000) alto = primeira - 1;
  std::uniform_int_distribution<int> d(20000, alto);
  for (int i = 0; i < 200; ++i) {
    const auto p = static_cast<std::uint16_t>(d(gerador));
    if (ligavel(p)) return p;
  }
  throw std::runtime_error("no free port");
}

}  // namespace tovra::test
