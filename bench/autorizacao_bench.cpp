// Authorisations per second through the whole service (signing, both
// databases, mutual TLS to the SEFAZ double answering at once), beside the
// raw RSA-2048 signature of the same run: the counter razao_assinatura_rsa
// says how many raw signatures one authorisation costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "ambiente.h"
#include "assinatura_rsa.h"
#include "app/configuracoes.h"
#include "nfe_exemplo.h"
#include "servico/autorizacao/autorizacao.h"

namespace res = velk::core::v6::result;
namespace servico = tovra::app::servico;
using tovra::test::autorizacao::mundo;

namespace {

bool assinar_rsa() {
  unsigned char assinatura[512];
  const bool ok = tovra::bench::assinar_rsa(assinatura);
  benchmark::DoNotOptimize(assinatura);
  return ok;
}

// The anchor: seconds per raw signature, measured in this run.
double segundos_por_assinatura() {
  static const double s = [] {
    for (int i = 0; i < 20; ++i) assinar_rsa();
    const int n = 400;
    const auto inicio = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) assinar_rsa();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count() / n;
  }();
  return s;
}

void rsa2048_assinatura(benchmark::State& state) {
  segundos_por_assinatura();  // the key is made before the clock runs
  for (auto _ : state) {
    if (!assinar_rsa()) state.SkipWithError("falha ao assinar");
  }
  state.counters["por_segundo"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void autorizacao_nfe(benchmark::State& state) {
  static std::atomic<std::uint32_t> numero{100000};
  auto& m = mundo::obter();
  tovra::app::definir_timeout_receita_nfe(120000);
  const double ancora = segundos_por_assinatura();
  double segundos = 0;
  for (auto _ : state) {
    tovra::test::nfe::opcoes o;
    o.numero = numero.fetch_add(1);
    o.itens = static_cast<int>(state.range(0));
    servico::requisicao::autorizar_xml pedido;
    pedido.chave = tovra::test::nfe::chave(o);
    pedido.cnpj = m.cnpj;
    pedido.xml = velk::xml::v6::document(tovra::test::nfe::documento(o));
    const auto inicio = std::chrono::steady_clock::now();
    res::stack s;
    const auto resposta = servico::autorizar_xml(pedido, s);
    segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (s.failed() || resposta.codigo_status != 100)
      state.SkipWithError(s.failed() ? s.get_message() : "não autorizada");
  }
  state.counters["por_segundo"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (state.iterations() > 0)
    state.counters["razao_assinatura_rsa"] = segundos / static_cast<double>(state.iterations()) / ancora;
}

}  // namespace

BENCHMARK(rsa2048_assinatura);
BENCHMARK(autorizacao_nfe)->Arg(1)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
