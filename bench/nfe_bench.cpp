// Documents built and signed per second, beside OpenSSL's raw RSA-2048
// signatures per second on the same machine.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include "nota_exemplo.h"
#include "support/certificates.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"

namespace res = velk::core::v6::result;
namespace cripto = velk::cryptography::v6;
using velk::erp::v10::erfb::nfe::sefaz_data::requisicao::documento_fiscal;

namespace {

const cripto::pkcs12& certificado() {
  static const cripto::pkcs12 p = [] {
    res::stack s;
    return cripto::pkcs12::from_byte_array(tovra::test::certificates::make().pkcs12, "1234", s);
  }();
  return p;
}

void rsa2048_openssl(benchmark::State& state) {
  EVP_PKEY* chave = certificado().get_native_key();
  const unsigned char dados[] = "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"></SignedInfo>";
  unsigned char assinatura[512];
  for (auto _ : state) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t tamanho = sizeof assinatura;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, chave);
    EVP_DigestSign(ctx, assinatura, &tamanho, dados, sizeof dados - 1);
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(assinatura);
  }
  state.counters["por_segundo"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
  state.counters["por_segundo"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(rsa2048_openssl);
BENCHMARK(nfe_montada_e_assinada)->Arg(1)->Arg(100);

BENCHMARK_MAIN();
