#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"

// Two operations on one document through the real server, one of them
// read before the other stored its outcome and written after it: the
// outcome the tax authority holds is the one stored and answered. Each
// interleaving is made certain, not left to luck: by the double holding an
// answer, or by the test holding a row lock the later write waits on.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using sistema::esperar;
using sistema::servidor_tovra;

class desfechos_e2e : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    servidor_ = std::make_unique<servidor_tovra>();
    ASSERT_TRUE(servidor().iniciado()) << servidor().err();
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  ::grpc::Status autorizar(std::uint32_t numero, resp::AutorizarXml& out) {
    return sistema::chamar(servidor().porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                           pedidos::pedido_autorizar(modelo::nfe, numero), out, 60s);
  }

  mundo& m = mundo::obter();
  // Started by SetUp, once the program's files are written.
  std::unique_ptr<servidor_tovra> servidor_;
  servidor_tovra& servidor() { return *servidor_; }
};

// An operator switches the standby of an authorised document on; before
// its write lands (held behind the test's uncommitted standby row of the
// key), the document is cancelled and the cancellation stored. The standby,
// decided on the authorised document it read, never writes over it: the
// document stays cancelled with the double's protocol, not in standby, and
// the operator is told the situation does not allow it.
TEST_F(desfechos_e2e, standby_ligado_durante_um_cancelamento_nao_desfaz_o_cancelamento) {
  const std::string k = chave(modelo::nfe, 7801).to_string();
  resp::AutorizarXml a;
  auto st = autorizar(7801, a);
  ASSERT_TRUE(st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << st.error_message() << servidor().err();

  auto trava = m.base_principal().connect();
  test::execute(trava.get(), "START TRANSACTION");
  test::execute(trava.get(), "INSERT INTO standby_documento_eletronico (chave, servico, codigo_status) VALUES ('" + k +
                                 "', 1, 999)");
  const auto porta = servidor().porta_grpc();
  auto standby = std::async(std::launch::async, [porta, k] {
    tovra::grpc::request::standby::ConfigurarStandbyDocumento r;
    r.set_chave(k);
    r.set_habilitar(true);
    tovra::grpc::response::standby::ConfigurarStandbyDocumento out;
    return sistema::chamar(porta, &tovra::grpc::service::Standby::Stub::ConfigurarStandbyDocumento, r, out, 60s);
  });
  ASSERT_TRUE(esperar([&] {
    return m.consultar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                      "AND ID <> CONNECTION_ID() AND INFO LIKE '%INSERT INTO "
                                      "standby_documento_eletronico%'"))
               .toInt() > 0;
  })) << servidor().err();

  resp::Cancelar c;
  st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::Cancelar, pedidos::pedido_cancelar(k), c, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor().err();
  EXPECT_EQ(c.codigo_resposta(), 135u);
  const auto protocolo = m.sefaz().protocolo_evento(k, "110111");
  ASSERT_TRUE(protocolo.has_value());
  EXPECT_EQ(c.protocolo(), *protocolo);

  test::execute(trava.get(), "ROLLBACK");
  ASSERT_EQ(standby.wait_for(60s), std::future_status::ready);
  const auto resposta = standby.get();
  EXPECT_FALSE(resposta.ok());
  EXPECT_EQ(resposta.error_message(), "A situação atual do documento não é permitida para a realização desta operação");

  const auto linha = m.ler(chave(modelo::nfe, 7801));
  EXPECT_EQ(linha.get_situacao(), situacao::cancelado);
  ASSERT_TRUE(linha.get_protocolo_cancelamento().has_value());
  EXPECT_EQ(std::to_string(*linha.get_protocolo_cancelamento()), *protocolo);
  ASSERT_TRUE(linha.get_protocolo_autorizacao().has_value());
  EXPECT_EQ(std::to_string(*linha.get_protocolo_autorizacao()), m.sefaz().protocolo_autorizacao(k).value());
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave = '%1'")
                            .arg(QString::fromStdString(k)))
                .toInt(),
            0);
  EXPECT_NE(m.xml_guardado("xml_resposta_cancelamento", k).find(*protocolo), std::string::npos);
}

// An authorisation's answer is held at the double after it authorised the
// document; meanwhile a resolution reads the document "enviado" and asks
// the double, whose refusal (656) is held longer. The authorisation's
// answer is stored first; the resolution, which would reject a document it
// read unanswered, finds it authorised and answers so: one outcome, the
// double's, in the row, in its XML and in both answers.
TEST_F(desfechos_e2e, resolucao_durante_a_resposta_da_autorizacao_guarda_um_desfecho) {
  const std::string k = chave(modelo::nfe, 7802).to_string();
  sefaz::cenario retida;
  retida.t = t::atraso;
  retida.atraso = 2s;
  sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, retida);
  sefaz::cenario recusa;
  recusa.t = t::consumo_indevido;
  recusa.atraso = 5s;
  sistema::regra(m.sefaz(), sefaz::servico::consulta, k, recusa);

  auto autorizacao = std::async(std::launch::async, [this] {
    resp::AutorizarXml a;
    auto st = autorizar(7802, a);
    return std::make_pair(st, a);
  });
  ASSERT_TRUE(esperar([&] { return m.sefaz().protocolo_autorizacao(k).has_value(); })) << servidor().err();
  const std::string protocolo = *m.sefaz().protocolo_autorizacao(k);

  req::ResolverDocumentoEletronico r;
  r.set_cnpj(pedidos::cnpj_mundo);
  r.set_chave(k);
  resp::ResolverDocumentoEletronico resolvido;
  const auto st = sistema::chamar(servidor().porta_grpc(),
                                  &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r, resolvido, 60s);
  ASSERT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::consulta, {k}), 1u);
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  const auto [st_autorizacao, autorizada] = autorizacao.get();
  ASSERT_TRUE(st_autorizacao.ok()) << st_autorizacao.error_message() << servidor().err();
  EXPECT_EQ(autorizada.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(autorizada.protocolo(), protocolo);

  ASSERT_TRUE(st.ok()) << st.error_message() << servidor().err();
  EXPECT_EQ(resolvido.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(resolvido.protocolo(), protocolo);

  const auto linha = m.ler(chave(modelo::nfe, 7802));
  EXPECT_EQ(linha.get_situacao(), situacao::autorizado);
  ASSERT_TRUE(linha.get_protocolo_autorizacao().has_value());
  EXPECT_EQ(std::to_string(*linha.get_protocolo_autorizacao()), protocolo);
  EXPECT_NE(m.xml_guardado("xml_resposta_autorizacao", k).find(protocolo), std::string::npos);
  EXPECT_EQ(
      m.consultar(
           QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso = '%1'").arg(QString::fromStdString(k)))
          .toInt(),
      0);
}

}  // namespace
}  // namespace tovra::test::cancelamento
