#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/rest_double.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

// The two programs together: a document the tax authority rejects through
// the real server becomes a stored rejection, and the real exporter sends it
// to the rejection service (its stand-in on loopback).
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

TEST(rejeicoes_e2e, rejeicao_do_servidor_chega_ao_servico_pelo_exportador) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  const std::string k = pedidos::chave_de(modelo::nfe, 7501);
  sefaz::regra r;
  r.servico = sefaz::servico::autorizacao;
  r.chave = k;
  r.acao.t = sefaz::cenario::tipo::rejeitar;
  r.acao.codigo = 778;
  r.acao.motivo = "Rejeição: Informado NCM inexistente";
  m.sefaz().adicionar_regra(r);

  std::string saida_servidor;
  {
    sistema::servidor_tovra servidor;
    ASSERT_TRUE(servidor.iniciado()) << servidor.err();
    resp::AutorizarXml a;
    const auto status = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                                        pedidos::pedido_autorizar(modelo::nfe, 7501), a);
    // A rejection is the call's refusal, with the authority's code kept for the exporter.
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED) << status.error_message();
    saida_servidor = servidor.err();
    EXPECT_EQ(servidor.parar().exit_code, 0);
  }
  ASSERT_EQ(
      m.consultar(QString("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso = '%1'").arg(QString::fromStdString(k)))
          .toInt(),
      1)
      << saida_servidor;

  const std::string autorizacao = "Bearer e2e-rejeicoes";
  rest_double servico(autorizacao);
  const auto dir = diretorio_configuracao();
  for (const char* nome : {"api_url.json", "api_authorization.json"}) std::filesystem::remove(dir / nome);
  write_file(dir / "api_url.json",
             R"({"version": 1, "kind": "xml_exporter_api_url", "url": ")" + servico.base_url() + R"("})");
  write_file(dir / "api_authorization.json",
             R"({"version": 1, "kind": "xml_exporter_api_authorization", "authorization": ")" + autorizacao + R"("})");
  process_options o;
  o.unset = {"TOVRA_DAEMON_TYPE"};
  background_process exportador((binary_dir() / "src/rejeicoes/tovra-rejeicoes").string(), {}, o);
  const auto fim = std::chrono::steady_clock::now() + 30s;
  // The service holds the record under the id the server gave the row:
  // the issuer's CNPJ, model, series and number of the key.
  const std::string id_servico = k.substr(6, 14) + k.substr(20, 2) + k.substr(22, 3) + k.substr(25, 9);
  bool enviada = false;
  while (!enviada && exportador.running() && std::chrono::steady_clock::now() < fim) {
    for (const auto& [id, json] : servico.records())
      enviada = enviada || (id == id_servico && json.find("778") != std::string::npos &&
                            json.find("NCM inexistente") != std::string::npos);
    if (!enviada) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(enviada) << exportador.err_so_far();
  ASSERT_TRUE(exportador.send_signal(SIGTERM));
  const auto fim_exportador = exportador.wait(10s);
  EXPECT_EQ(fim_exportador.exit_code, 0) << fim_exportador.err;
  EXPECT_EQ(fim_exportador.err.find(autorizacao), std::string::npos) << "the Authorization value reached the log";
}

}  // namespace
}  // namespace tovra::test::cancelamento
