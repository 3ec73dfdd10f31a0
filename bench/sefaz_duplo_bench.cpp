// The SEFAZ double's own CPU per authorisation as it fills: the same
// authorisations with 1,000 and with 50,000 notes stored, over one transport
// that keeps its connections. razao_cpu_50000_1000 says how much dearer an
// authorisation is when the double holds fifty times more; the demonstration
// and the system benchmarks run against it, so it must stay flat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nfe_exemplo.h"
#include "support/paths.h"
#include "support/sefaz/sefaz_double.h"
#include "support/temp_dir.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/servico/soap.h"
#include "velk/xml/document.h"

namespace {

namespace nfe = velk::erp::v10::erfb::nfe;
namespace srv = velk::erp::v10::erfb::nfe::servico;
namespace sefaz = tovra::test::sefaz;
namespace res = velk::core::v6::result;

constexpr int por_medida = 100;

// A signed NF-e of the example layout in a synchronous enviNFe.
velk::xml::v6::element lote(std::uint32_t numero, const velk::cryptography::v6::pkcs12& cert) {
  tovra::test::nfe::opcoes o;
  o.numero = numero;
  res::stack rs;
  auto doc = nfe::sefaz_data::requisicao::documento_fiscal::from_xml(tovra::test::nfe::documento(o), rs);
  doc.assinar(cert, rs);
  const std::string texto =
      "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" +
      doc.get_xml().get_contents() + "</enviNFe>";
  velk::xml::v6::document d;
  d.load(std::string_view(texto), rs);
  return *d.get_root();
}

void cpu_duplo_cheio(benchmark::State& state) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  sefaz::sefaz_double duplo(op);
  tovra::test::temp_dir dir("tovra-bench-duplo");
  tovra::test::write_file(dir / "ca.pem", duplo.ca_pem());
  const auto emitido = duplo.emitir_certificado("11222333000181");
  res::stack rs;
  srv::configuracao_transporte c;
  c.certificado =
      velk::cryptography::v6::pkcs12::from_byte_array(velk::core::v6::byte_array(emitido.pkcs12), emitido.senha, rs);
  c.arquivo_ca = (dir / "ca.pem").string();
  nfe::web_server_info w;
  w.set_endpoint_url(duplo.url(sefaz::servico::autorizacao));
  w.set_action_url(sefaz::acao(sefaz::servico::autorizacao));
  w.set_namespace_url(sefaz::namespace_wsdl(sefaz::servico::autorizacao));
  auto t = srv::criar_transporte_curl();

  // The notes stored beside those authorised: other numbers of the same
  // company, model and series, as a company's history is.
  std::uint32_t guardadas = 0;
  auto encher = [&](std::uint32_t ate) {
    for (; guardadas < ate; ++guardadas) {
      tovra::test::nfe::opcoes o;
      o.numero = 1'000'000 + guardadas;
      duplo.registrar_autorizada(tovra::test::nfe::chave(o).to_string());
    }
  };
  std::uint32_t numero = 1;
  auto medir = [&](std::vector<velk::xml::v6::element>& lotes) {
    const double antes = duplo.cpu_segundos();
    for (const auto& l : lotes) {
      res::stack r;
      srv::chamar(*t, w, l, c, r);
      if (r.failed()) state.SkipWithError(r.get_message());
    }
    return (duplo.cpu_segundos() - antes) / static_cast<double>(lotes.size());
  };
  double cpu_mil = 0, cpu_cinquenta_mil = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<velk::xml::v6::element> primeiros, segundos;
    for (int i = 0; i < por_medida; ++i) primeiros.push_back(lote(numero++, c.certificado));
    for (int i = 0; i < por_medida; ++i) segundos.push_back(lote(numero++, c.certificado));
    encher(1'000);
    state.ResumeTiming();
    cpu_mil = medir(primeiros);
    state.PauseTiming();
    encher(50'000);
    state.ResumeTiming();
    cpu_cinquenta_mil = medir(segundos);
  }
  state.counters["cpu_ms_com_1000"] = cpu_mil * 1000;
  state.counters["cpu_ms_com_50000"] = cpu_cinquenta_mil * 1000;
  state.counters["razao_cpu_50000_1000"] = cpu_mil > 0 ? cpu_cinquenta_mil / cpu_mil : 0;
  state.counters["alvo_max_razao_cpu_50000_1000"] = 1.5;
}

}  // namespace

BENCHMARK(cpu_duplo_cheio)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
