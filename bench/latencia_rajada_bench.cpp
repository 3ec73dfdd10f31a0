// A burst that waits its turn: the real server as a child process on the
// private MariaDB, with 20 sessions per database and 1,000 calls in flight,
// the SEFAZ double in this process answering at once, and 1,000 kanten
// clients, each on a connection of its own, sending one NFC-e authorisation
// at the same moment. Every one must be answered authorised (a count
// target); the time the burst took is reported beside the anchor measured
// on the same server just before: the same number of authorisations from
// as many clients as the pool has sessions, one after the other on each
// (the burst may take at most 1.5 times as long).
// TOVRA_BENCH_RAJADA sets the burst's clients (1,000), TOVRA_BENCH_POOL_BANCO
// the sessions per database (20). With TOVRA_BENCH_TOVRA_ANTERIOR naming
// another build of tovra, the same burst runs against it too, for its
// counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "mundo.h"
#include "processo.h"
#include "servidor_tovra.h"
#include "support/kanten_client.h"
#include "support/temp_dir.h"

namespace {

namespace kp = tovra::test::kanten;
using tovra::test::cancelamento::mundo;
using tovra::test::sistema::servidor_tovra;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

using tovra::bench::variavel_inteira;

int clientes_rajada() { return variavel_inteira("TOVRA_BENCH_RAJADA", 1000); }
int sessoes_por_banco() { return variavel_inteira("TOVRA_BENCH_POOL_BANCO", 20); }

// The world's databases and company, with the pools' sessions in database.json.
mundo& mundo_pronto() {
  static mundo& pronto = []() -> mundo& {
    tovra::test::sistema::elevar_limite_de_arquivos();
    auto& m = mundo::obter();
    m.gravar_arquivos_programa();
    auto banco = [](const tovra::test::fresh_database& b) {
      std::string e = tovra::test::cancelamento::entrada_banco(b);
      e.insert(e.size() - 1, R"(, "opt_max_conexoes": )" + std::to_string(sessoes_por_banco()));
      return e;
    };
    const auto arquivo = tovra::test::cancelamento::diretorio_configuracao() / "database.json";
    std::filesystem::remove(arquivo);
    tovra::test::write_file(arquivo, R"({"version": 1, "kind": "database", "main_database": )" +
                                         banco(m.base_principal()) + R"(, "xml_database": )" + banco(m.base_xml()) +
                                         "}");
    return m;
  }();
  return pronto;
}

std::uint32_t proximo_numero() {
  static std::atomic<std::uint32_t> n{3000000};
  return n.fetch_add(1);
}

std::vector<tovra::test::kanten_client> conectar(const servidor_tovra& s, int n) {
  std::vector<tovra::test::kanten_client> clientes;
  clientes.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto c = tovra::test::kanten_client::conectar(s.porta_kanten());
    if (!c || !c->handshake(kp::versao_mais_nova)) break;
    clientes.push_back(std::move(*c));
  }
  return clientes;
}

// The answers of a round: authorised, answered otherwise, none.
struct desfechos {
  int autorizadas = 0;
  int falhas = 0;
  int sem_resposta = 0;
  desfechos& operator+=(const desfechos& d) {
    autorizadas += d.autorizadas;
    falhas += d.falhas;
    sem_resposta += d.sem_resposta;
    return *this;
  }
};

// Sends one authorisation on each client at once and reads every answer.
desfechos autorizar_juntos(std::vector<tovra::test::kanten_client>& clientes, const std::string& cnpj) {
  namespace pd = kp::pedidos;
  std::vector<bool> enviado(clientes.size());
  for (std::size_t i = 0; i < clientes.size(); ++i)
    enviado[i] = clientes[i].enviar(kp::pedido(pd::autorizar_nfce(cnpj, proximo_numero()), kp::versao_mais_nova));
  desfechos d;
  for (std::size_t i = 0; i < clientes.size(); ++i) {
    const auto r = enviado[i] ? kp::ler_resposta(clientes[i], kp::versao_mais_nova, 120000ms) : std::nullopt;
    if (!r)
      ++d.sem_resposta;
    else if (r->como<56>() && r->como<56>()->codigo_status == 100)
      ++d.autorizadas;
    else
      ++d.falhas;
  }
  return d;
}

void rajada_kanten(benchmark::State& state, const std::string& programa) {
  auto& m = mundo_pronto();
  m.sefaz().limpar_regras();
  m.sefaz().limpar_latencias();
  const int total = clientes_rajada();
  const int sessoes = sessoes_por_banco();
  tovra::test::sistema::opcoes_servidor o;
  o.campos_extras = R"("opt_max_chamadas_em_andamento": )" + std::to_string(std::max(total, 1000)) +
                    R"(, "opt_max_envios_por_web_service": )" + std::to_string(std::max(total, 1000)) +
                    R"(, "opt_max_envios_em_andamento": )" + std::to_string(std::max(total, 1000));
  servidor_tovra servidor(o, programa);
  if (!servidor.iniciado()) {
    state.SkipWithError(("server did not start: " + servidor.err()).c_str());
    return;
  }
  const std::string cnpj = m.cnpj.to_string();
  double rajada_s = 0;
  double sequencial_s = 0;
  desfechos rajada;
  desfechos ancora;
  int conectados = 0;
  for (auto _ : state) {
    // The anchor: as many clients as sessions, each authorising in turn
    // until the burst's count is done.
    {
      auto poucos = conectar(servidor, sessoes);
      const int rodadas = (total + sessoes - 1) / sessoes;
      const auto inicio = clock_type::now();
      for (int r = 0; r < rodadas; ++r) ancora += autorizar_juntos(poucos, cnpj);
      sequencial_s = std::chrono::duration<double>(clock_type::now() - inicio).count() * total /
                     (static_cast<double>(rodadas) * sessoes);
    }
    auto clientes = conectar(servidor, total);
    conectados = static_cast<int>(clientes.size());
    const auto inicio = clock_type::now();
    rajada = autorizar_juntos(clientes, cnpj);
    rajada_s = std::chrono::duration<double>(clock_type::now() - inicio).count();
  }
  state.counters["clientes"] = conectados;
  state.counters["sessoes_por_banco"] = sessoes;
  state.counters["autorizadas"] = rajada.autorizadas;
  // The targets are this tree's server's; the other one's counts stand beside them.
  if (programa.empty()) state.counters["alvo_min_autorizadas"] = total;
  state.counters["falhas"] = rajada.falhas;
  state.counters["sem_resposta"] = rajada.sem_resposta;
  state.counters["rajada_s"] = rajada_s;
  state.counters["ancora_s"] = sequencial_s;
  state.counters["ancora_autorizadas"] = ancora.autorizadas;
  state.counters["razao_tempo_ancora"] = sequencial_s > 0 ? rajada_s / sequencial_s : 0;
  if (programa.empty()) state.counters["alvo_max_razao_tempo_ancora"] = 1.5;
  (void)servidor.parar();
}

// This tree's server, and another build's when TOVRA_BENCH_TOVRA_ANTERIOR names one.
const bool registradas = [] {
  benchmark::RegisterBenchmark("rajada_kanten", rajada_kanten, std::string())
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  const char* anterior = std::getenv("TOVRA_BENCH_TOVRA_ANTERIOR");
  if (anterior != nullptr && *anterior != '\0')
    benchmark::RegisterBenchmark("rajada_kanten_anterior", rajada_kanten, std::string(anterior))
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
