// Documents built and signed, beside OpenSSL's raw RSA-2048 signature of the
// same bytes measured in the same run: each size prints its time as a ratio
// to signing the document's bytes with OpenSSL directly (SHA-1 digest and
// RSA-2048, as XML-DSig of these documents uses them), and to the bare RSA
// operation on a SignedInfo. The certificate is made before any clock runs.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <time.h>

#include "assinatura_rsa.h"
#include "nota_exemplo.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"

namespace res = velk::core::v6::result;
using velk::erp::v10::erfb::nfe::sefaz_data::requisicao::documento_fiscal;

namespace {

using tovra::bench::certificado;

double segundos_cpu() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds per call of `passo`, over some 200 ms of processor time.
template <class F>
double por_chamada(F passo) {
  std::size_t vezes = 0;
  const double inicio = segundos_cpu();
  double agora = inicio;
  while (agora - inicio < 0.2) {
    passo();
    ++vezes;
    agora = segundos_cpu();
  }
  return (agora - inicio) / static_cast<double>(vezes);
}

bool assinar_bytes(const velk::core::v6::byte_array& bytes) {
  unsigned char assinatura[512];
  std::size_t tamanho = sizeof assinatura;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, certificado().get_native_key()) == 1 &&
                  EVP_DigestSign(ctx, assinatura, &tamanho, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size()) == 1;
  EVP_MD_CTX_free(ctx);
  benchmark::DoNotOptimize(assinatura);
  return ok;
}

// Build the NFe from the document data, sign it and write it out, as the
// authorisation does.
velk::core::v6::byte_array montar_e_assinar(const velk::erp::v10::fiscal::nota_fiscal& nota, res::stack& s) {
  auto d = documento_fiscal::from_nota_fiscal(nota, velk::erp::v10::erfb::nfe::versao::v4_00, s);
  d.assinar(certificado(), s);
  return velk::xml::v6::save(d.get_xml(), s);
}

void nfe_montada_e_assinada(benchmark::State& state) {
  const auto nota = tovra::test::nota::nota(static_cast<int>(state.range(0)), tovra::test::nota::chave());
  certificado();
  res::stack preparo;
  const auto bytes = montar_e_assinar(nota, preparo);
  if (preparo.failed()) {
    state.SkipWithError("falha ao assinar");
    return;
  }
  const double mesmos_bytes = por_chamada([&] { assinar_bytes(bytes); });
  const double rsa = por_chamada([] {
    unsigned char assinatura[512];
    tovra::bench::assinar_rsa(assinatura);
    benchmark::DoNotOptimize(assinatura);
  });

  const double inicio = segundos_cpu();
  for (auto _ : state) {
    res::stack s;
    auto saida = montar_e_assinar(nota, s);
    if (s.failed()) state.SkipWithError("falha ao assinar");
    benchmark::DoNotOptimize(saida);
  }
  const double cada = (segundos_cpu() - inicio) / static_cast<double>(state.iterations());
  state.counters["kB"] = static_cast<double>(bytes.size()) / 1024.0;
  state.counters["ms_each"] = cada * 1e3;
  state.counters["openssl_same_bytes_ms"] = mesmos_bytes * 1e3;
  state.counters["ratio_to_openssl_same_bytes"] = cada / mesmos_bytes;
  state.counters["ratio_to_rsa_signedinfo"] = cada / rsa;
}

}  // namespace

BENCHMARK(nfe_montada_e_assinada)->Arg(1)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
