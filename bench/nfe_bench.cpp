// Documents built and signed per second, beside OpenSSL's raw RSA-2048
// signatures per second on the same machine.
#include <benchmark/benchmark.h>

#include "assinatura_rsa.h"
#include "nota_exemplo.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"

namespace res = velk::core::v6::result;
using velk::erp::v10::erfb::nfe::sefaz_data::requisicao::documento_fiscal;

namespace {

using tovra::bench::certificado;

void rsa2048_openssl(benchmark::State& state) {
  unsigned char assinatura[512];
  certificado();  // the key is made before the clock runs
  for (auto _ : state) {
    tovra::bench::assinar_rsa(assinatura);
    benchmark::DoNotOptimize(assinatura);
  }
  state.counters["por_segundo"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Build the NFe from the document data, sign it and write it out, as the
// authorisation does.
void nfe_montada_e_assinada(benchmark::State& state) {
  const auto nota = tovra::test::nota::nota(static_cast<int>(state.range(0)), tovra::test::nota::chave());
  for (auto _ : state) {
    res::stack s;
    auto d = documento_fiscal::from_nota_fiscal(nota, velk::erp::v10::erfb::nfe::versao::v4_00, s);
    d.assinar(certificado(), s);
    auto bytes = velk::xml::v6::document(d.get_xml()).save(s);
    if (s.failed()) state.SkipWithError("falha ao assinar");
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["por_segundo"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(rsa2048_openssl);
BENCHMARK(nfe_montada_e_assinada)->Arg(1)->Arg(100);

BENCHMARK_MAIN();
