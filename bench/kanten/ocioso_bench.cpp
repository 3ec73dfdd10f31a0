// Resident memory per idle kanten connection: 10,000 clients connect and go
// through the handshake, then stay idle; the server's resident memory before
// and after, divided by the connections, beside the same for a trivial C
// server that answers the same handshake. Each server runs in its own
// process, started from the folder of this program.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/kanten_client.h"

extern char** environ;

namespace {

using tovra::test::kanten_client;

constexpr int aquecimento = 100;
constexpr int conexoes = 10000;

struct processo_servidor {
  pid_t pid = -1;
  int entrada = -1;  // closing it stops the server
  std::uint16_t porta = 0;

  explicit processo_servidor(const std::string& programa) {
    int para_filho[2], do_filho[2];
    if (::pipe(para_filho) != 0 || ::pipe(do_filho) != 0) return;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, para_filho[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, do_filho[1], 1);
    posix_spawn_file_actions_addclose(&acoes, para_filho[1]);
    posix_spawn_file_actions_addclose(&acoes, do_filho[0]);
    char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
    if (posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    ::close(para_filho[0]);
    ::close(do_filho[1]);
    entrada = para_filho[1];
    std::string linha;
    char c;
    while (::read(do_filho[0], &c, 1) == 1 && c != '\n') linha += c;
    ::close(do_filho[0]);
    if (!linha.empty()) porta = static_cast<std::uint16_t>(std::stoul(linha));
  }
  ~processo_servidor() {
    if (entrada >= 0) ::close(entrada);
    if (pid > 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

  // Resident set in kB, from the kernel's own count.
  long residente_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string chave;
    long valor = -1;
    while (status >> chave) {
      if (chave == "VmRSS:") {
        status >> valor;
        break;
      }
    }
    return valor;
  }
};

std::string pasta_do_programa() {
  std::vector<char> caminho(4096);
  const auto n = ::readlink("/proc/self/exe", caminho.data(), caminho.size() - 1);
  std::string s(caminho.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  return s.substr(0, s.rfind('/') + 1);
}

bool conectar(std::vector<kanten_client>& clientes, std::uint16_t porta, int quantos) {
  for (int i = 0; i < quantos; ++i) {
    auto c = kanten_client::conectar(porta);
    if (!c || !c->handshake()) return false;
    clientes.push_back(std::move(*c));
  }
  return true;
}

// kB of resident memory per idle handshaken connection; negative on failure.
double por_conexao(const std::string& programa) {
  processo_servidor servidor(pasta_do_programa() + programa);
  if (servidor.porta == 0) return -1;
  std::vector<kanten_client> clientes;
  clientes.reserve(aquecimento + conexoes);
  if (!conectar(clientes, servidor.porta, aquecimento)) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long antes = servidor.residente_kb();
  if (!conectar(clientes, servidor.porta, conexoes)) return -1;
  // Lets every connection reach its idle wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long depois = servidor.residente_kb();
  return static_cast<double>(depois - antes) / conexoes;
}

void BM_memoria_conexao_ociosa(benchmark::State& state) {
  rlimit l{};
  ::getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &l);
  ::signal(SIGPIPE, SIG_IGN);
  double kanten = -1, ancora = -1;
  for (auto _ : state) {
    kanten = por_conexao("tovra_kanten_servidor_ocioso");
    ancora = por_conexao("tovra_kanten_servidor_ancora");
  }
  if (kanten < 0 || ancora < 0) {
    state.SkipWithError("a server did not start or refused a connection");
    return;
  }
  state.counters["kanten_kB_per_conn"] = kanten;
  state.counters["anchor_kB_per_conn"] = ancora;
  state.counters["ratio_to_anchor"] = ancora > 0 ? kanten / ancora : 0;
}

BENCHMARK(BM_memoria_conexao_ociosa)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
