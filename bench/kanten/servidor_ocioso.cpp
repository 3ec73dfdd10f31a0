// The kanten server alone in its own process for the idle-connection memory
// benchmark: prints its port on standard output and runs until standard
// input closes. Receive waits have no time bound, so idle connections stay.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "kanten/connection.h"
#include "kanten/server.h"
#include "velk/network/ipv4.h"

int main() {
  namespace ak = tovra::app::kanten;
  namespace net = velk::network::v8;
  ak::connection::configuracao config;
  config.espera = velk::io::v6::context::timeout::infinity();
  ak::connection::definir_configuracao(config);

  velk::io::v6::context::runner runner{std::chrono::milliseconds(500)};
  if (!runner.start()) return 1;
  auto criado = ak::server::criar(runner);
  if (!criado) return 1;
  std::optional<ak::server> servidor;
  servidor.emplace(std::move(criado).value());
  if (!servidor->escutar({net::ipv4_protocol::address::from_loopback(), 0})) return 1;
  std::printf("%u\n", static_cast<unsigned>(servidor->endereco_local().value().port));
  std::fflush(stdout);

  std::atomic<bool> rodando{true};
  std::vector<std::thread> trabalhadores;
  for (int i = 0; i < 8; ++i) {
    trabalhadores.emplace_back([&] {
      while (rodando) {
        (void)runner.run();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  pollfd entrada{0, POLLIN, 0};
  char c;
  while (::poll(&entrada, 1, -1) < 0 || ::read(0, &c, 1) > 0) {
  }
  std::_Exit(0);
}
