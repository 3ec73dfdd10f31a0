// Round trips of a small kanten request over loopback with 1, 64 and 1,000
// connected clients, beside the same number of clients against a trivial
// echo server built on the same sockets, measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kanten/connection.h"
#include "kanten/processo/detail.h"
#include "kanten/server.h"
#include "support/kanten_client.h"
#include "velk/network/ipv4.h"

namespace {

namespace nk = tovra::network::kanten;
namespace ak = tovra::app::kanten;
namespace net = velk::network::v8;
using tovra::test::kanten_client;
using clock_type = std::chrono::steady_clock;

void processo_eco(ak::connection::handle conexao, nk::message& mensagem) {
  nk::response::lista_erros lista;
  lista.texto = std::get<0>(mensagem.base()).cnpj.to_string();
  auto& stream = *conexao;
  (void)ak::processo::detail::enviar_lista_erros(stream, lista, std::move(conexao));
}

const std::string pedido = kanten_client::enquadrar(7, kanten_client::texto("11222333000181") + "\x02\xff\xfd");
// Packet and message headers, text count and text, list count.
constexpr std::size_t tamanho_resposta = 12 + 4 + 14 + 4;

// The kanten server on its runner with 8 workers.
struct servidor_kanten {
  velk::io::v6::context::runner runner{std::chrono::milliseconds(500)};
  std::optional<ak::server> servidor;
  std::atomic<bool> rodando{true};
  std::vector<std::thread> trabalhadores;
  std::uint16_t porta = 0;

  servidor_kanten() {
    ak::connection::registrar_processo(0, &processo_eco);
    (void)runner.start();
    servidor.emplace(std::move(ak::server::criar(runner)).value());
    (void)servidor->escutar({net::ipv4_protocol::address::from_loopback(), 0});
    porta = servidor->endereco_local().value().port;
    for (int i = 0; i < 8; ++i) {
      trabalhadores.emplace_back([this] {
        while (rodando) {
          (void)runner.run();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
    }
  }
};

// Sends back whatever it receives; one thread, one epoll set.
struct servidor_eco {
  net::detail::linux_api::socket escuta;
  std::uint16_t porta = 0;
  std::thread thread;

  servidor_eco() {
    escuta = std::move(net::tcp_ipv4_protocol::create()).value();
    (void)net::ipv4_protocol::bind_endpoint(escuta, {net::ipv4_protocol::address::from_loopback(), 0});
    (void)net::detail::linux_api::api_socket_listen(escuta, 1024);
    (void)escuta.set_non_block_value(true);
    porta = net::ipv4_protocol::local_endpoint(escuta).value().port;
    thread = std::thread([this] { laco(); });
  }

  void laco() {
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = escuta.get_descriptor();
    ::epoll_ctl(ep, EPOLL_CTL_ADD, escuta.get_descriptor(), &ev);
    std::unordered_map<int, net::detail::linux_api::socket> conexoes;
    epoll_event eventos[256];
    char buffer[16384];
    for (;;) {
      int n = ::epoll_wait(ep, eventos, 256, -1);
      for (int i = 0; i < n; ++i) {
        const int fd = eventos[i].data.fd;
        if (fd == escuta.get_descriptor()) {
          for (;;) {
            auto aceito = net::detail::linux_api::api_socket_accept(escuta);
            if (!aceito) break;
            auto s = std::move(aceito).value();
            (void)s.set_non_block_value(true);
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = s.get_descriptor();
            ::epoll_ctl(ep, EPOLL_CTL_ADD, s.get_descriptor(), &e);
            conexoes.emplace(s.get_descriptor(), std::move(s));
          }
          continue;
        }
        auto& s = conexoes.at(fd);
        auto lido = net::ipv4_protocol::receive_message(s, buffer, sizeof buffer);
        if (!lido || lido.value() == 0) {
          if (!lido && net::error::is_try_again_error(lido.get_error())) continue;
          ::epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
          conexoes.erase(fd);
          continue;
        }
        std::size_t enviado = 0;
        while (enviado < lido.value()) {
          auto r = net::ipv4_protocol::send_message(s, buffer + enviado, lido.value() - enviado);
          if (r) enviado += r.value();
        }
      }
    }
  }
};

servidor_kanten& kanten() {
  static auto* s = new servidor_kanten();
  return *s;
}
servidor_eco& eco() {
  static auto* s = new servidor_eco();
  return *s;
}

void elevar_limite_descritores() {
  rlimit l{};
  ::getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &l);
}

// The clients of one server, split over the client threads.
struct clientes {
  std::vector<std::vector<kanten_client>> grupos;
  std::size_t resposta = 0;

  // Empty when a connection or its handshake is refused.
  static std::optional<clientes> conectar(int quantidade, int threads, std::uint16_t porta, bool handshake,
                                          std::size_t resposta) {
    clientes c;
    c.resposta = resposta;
    c.grupos.resize(static_cast<std::size_t>(threads));
    for (int i = 0; i < quantidade; ++i) {
      auto cliente = kanten_client::conectar(porta);
      if (!cliente || (handshake && !cliente->handshake())) return std::nullopt;
      c.grupos[static_cast<std::size_t>(i % threads)].push_back(std::move(*cliente));
    }
    return c;
  }
};

// What the clients of one server saw over the whole run.
struct medicao {
  std::vector<double> latencias;
  double segundos = 0;

  double por_segundo() const { return segundos > 0 ? static_cast<double>(latencias.size()) / segundos : 0; }
  double quantil(std::size_t por_cem) {
    if (latencias.empty()) return 0;
    std::sort(latencias.begin(), latencias.end());
    return latencias[latencias.size() * por_cem / 100];
  }
};

// Each client thread keeps one request in flight on every one of its
// connections, for `quantas` rounds, and measures each round trip.
bool rodadas(clientes& c, medicao& m, int quantas) {
  const std::size_t threads = c.grupos.size();
  std::vector<std::vector<double>> parciais(threads);
  std::atomic<bool> falhou{false};
  const auto comeco = clock_type::now();
  std::vector<std::thread> ts;
  for (std::size_t t = 0; t < threads; ++t) {
    ts.emplace_back([&, t] {
      auto& grupo = c.grupos[t];
      std::vector<clock_type::time_point> inicio(grupo.size());
      for (int rodada = 0; rodada < quantas; ++rodada) {
        for (std::size_t i = 0; i < grupo.size(); ++i) {
          inicio[i] = clock_type::now();
          grupo[i].enviar(pedido);
        }
        for (std::size_t i = 0; i < grupo.size(); ++i) {
          if (grupo[i].ler(c.resposta).size() != c.resposta) {
            falhou = true;
            return;
          }
          parciais[t].push_back(std::chrono::duration<double, std::micro>(clock_type::now() - inicio[i]).count());
        }
      }
    });
  }
  for (auto& th : ts) th.join();
  m.segundos += std::chrono::duration<double>(clock_type::now() - comeco).count();
  for (auto& p : parciais) m.latencias.insert(m.latencias.end(), p.begin(), p.end());
  return !falhou;
}

// The kanten server and the echo take turns of 5 rounds with the same
// clients' threads, so that both see the same load of the machine; the
// ratios of round trips per second and of p99 are to the echo's of this run.
void BM_kanten(benchmark::State& state) {
  elevar_limite_descritores();
  const int quantidade = static_cast<int>(state.range(0));
  const int threads = std::min(quantidade, 16);
  auto k = clientes::conectar(quantidade, threads, kanten().porta, true, tamanho_resposta);
  auto e = clientes::conectar(quantidade, threads, eco().porta, false, pedido.size());
  if (!k || !e) {
    state.SkipWithError("conexão recusada");
    return;
  }
  medicao mk, me;
  for (auto _ : state) {
    for (int vez = 0; vez < 4; ++vez) {
      if (!rodadas(*e, me, 5) || !rodadas(*k, mk, 5)) {
        state.SkipWithError("resposta incompleta");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(mk.latencias.size()));
  const double p99_kanten = mk.quantil(99);
  const double p99_eco = me.quantil(99);
  state.counters["round_trips_per_s"] = mk.por_segundo();
  state.counters["p50_us"] = mk.quantil(50);
  state.counters["p99_us"] = p99_kanten;
  state.counters["echo_round_trips_per_s"] = me.por_segundo();
  state.counters["echo_p99_us"] = p99_eco;
  state.counters["ratio_round_trips_to_echo"] = me.por_segundo() > 0 ? mk.por_segundo() / me.por_segundo() : 0;
  state.counters["ratio_p99_to_echo"] = p99_eco > 0 ? p99_kanten / p99_eco : 0;
}

BENCHMARK(BM_kanten)->Arg(1)->Arg(64)->Arg(1000)->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
