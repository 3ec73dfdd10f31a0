#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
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
#include "tovra/grpc/request/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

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

  // A rule holding the key's next request of the service at a new gate.
  std::shared_ptr<sefaz::portao> reter(sefaz::servico servico, const std::string& k, bool antes,
                                       sefaz::cenario c = {}) {
    return sistema::reter(m.sefaz(), servico, k, antes, std::move(c));
  }

  std::future<std::pair<::grpc::Status, resp::AutorizarXml>> autorizar_em_paralelo(std::uint32_t numero) {
    return std::async(std::launch::async, [this, numero] {
      resp::AutorizarXml a;
      auto st = autorizar(numero, a);
      return std::make_pair(st, a);
    });
  }

  std::future<std::pair<::grpc::Status, resp::ResolverDocumentoEletronico>> resolver_em_paralelo(const std::string& k) {
    return std::async(std::launch::async, [porta = servidor().porta_grpc(), k] {
      req::ResolverDocumentoEletronico r;
      r.set_cnpj(pedidos::cnpj_mundo);
      r.set_chave(k);
      resp::ResolverDocumentoEletronico out;
      auto st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r, out, 60s);
      return std::make_pair(st, out);
    });
  }

  // The double's date of the key's authorisation on the company's wall-clock,
  // as the answers give it.
  std::pair<std::string, std::string> parede_do_duplo(const std::string& k) {
    const QDateTime dh =
        QDateTime::fromString(QString::fromStdString(m.sefaz().data_autorizacao(k).value_or("")), Qt::ISODate)
            .toOffsetFromUtc(mundo::fuso);
    return {dh.toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
            dh.toString(QStringLiteral("hh:mm:ss")).toStdString()};
  }

  // Sessions of the world's database other than the test's own waiting in a
  // statement like the pattern.
  int esperando(const std::string& padrao) {
    return m
        .consultar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID "
                                  "<> CONNECTION_ID() AND INFO LIKE '%1'")
                       .arg(QString::fromStdString(padrao)))
        .toInt();
  }

  // An authorisation's call answered authorised with the double's protocol
  // and date.
  void conferir_resposta_autorizada(const std::pair<::grpc::Status, resp::AutorizarXml>& r, const std::string& k,
                                    const std::string& protocolo) {
    ASSERT_TRUE(r.first.ok()) << r.first.error_message() << servidor().err();
    EXPECT_EQ(r.second.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(r.second.codigo_resposta(), 100u);
    EXPECT_EQ(r.second.protocolo(), protocolo);
    EXPECT_EQ(std::make_pair(r.second.data_autorizacao(), r.second.hora_autorizacao()), parede_do_duplo(k));
  }

  // The stored row authorised with the double's protocol, the
  // nfeProc handed out carrying that protocol (a 100, never a duplicate's
  // answer) and no rejection recorded.
  void conferir_autorizado(std::uint32_t numero, const std::string& protocolo) {
    const std::string k = chave(modelo::nfe, numero).to_string();
    const auto linha = m.ler(chave(modelo::nfe, numero));
    EXPECT_EQ(linha.get_situacao(), situacao::autorizado);
    ASSERT_TRUE(linha.get_protocolo_autorizacao().has_value());
    EXPECT_EQ(std::to_string(*linha.get_protocolo_autorizacao()), protocolo);
    const std::string resposta = m.xml_guardado("xml_resposta_autorizacao", k);
    EXPECT_NE(resposta.find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << resposta;
    EXPECT_NE(resposta.find("<cStat>100</cStat>"), std::string::npos) << resposta;
    tovra::grpc::request::xml::RecuperarXml r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(k);
    tovra::grpc::response::xml::RecuperarXml out;
    const auto st = sistema::chamar(servidor().porta_grpc(), &tovra::grpc::service::Xml::Stub::RecuperarXml, r, out);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(out.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_NE(out.xml().find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << out.xml();
    EXPECT_EQ(out.xml().find("<cStat>204</cStat>"), std::string::npos) << out.xml();
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso = '%1'")
                              .arg(QString::fromStdString(k)))
                  .toInt(),
              0);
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
// the double, which refuses the consultation itself (656). Whether the
// refusal comes before the held answer is stored or after, it writes
// nothing: no rejection, no XML. The held 100 is stored and answered; the
// resolution answers what is stored when it ends, authorised once the 100
// is. One outcome, the double's, in the row, in its XML and in the answers.
TEST_F(desfechos_e2e, resolucao_recusada_durante_a_resposta_da_autorizacao_nada_grava) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    bool recusa_antes_do_100;
  };
  const caso casos[] = {{"656 antes do 100 guardado", 7802, true}, {"656 depois do 100 guardado", 7803, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string k = chave(modelo::nfe, c.numero).to_string();
    const auto autorizacao_retida = reter(sefaz::servico::autorizacao, k, false);
    sefaz::cenario recusa;
    recusa.t = t::consumo_indevido;
    const auto consulta_retida = reter(sefaz::servico::consulta, k, false, recusa);
    if (c.recusa_antes_do_100) consulta_retida->abrir();

    auto autorizacao = autorizar_em_paralelo(c.numero);
    ASSERT_TRUE(autorizacao_retida->esperar_retidas()) << servidor().err();
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value();
    auto resolucao = resolver_em_paralelo(k);
    if (c.recusa_antes_do_100) {
      ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
      EXPECT_EQ(m.ler(chave(modelo::nfe, c.numero)).get_situacao(), situacao::enviado);
      autorizacao_retida->abrir();
    } else {
      ASSERT_TRUE(consulta_retida->esperar_retidas()) << servidor().err();
      autorizacao_retida->abrir();
      ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
      consulta_retida->abrir();
    }
    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
    conferir_resposta_autorizada(autorizacao.get(), k, protocolo);
    const auto [st_resolucao, resolvida] = resolucao.get();
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::consulta, {k}), 1u);
    ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
    if (c.recusa_antes_do_100) {
      // Told what was stored when it ended: the document in flight.
      EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_ENVIADO);
      EXPECT_EQ(resolvida.codigo_resposta(), 656u);
    } else {
      EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
      EXPECT_EQ(resolvida.codigo_resposta(), 100u);
      EXPECT_EQ(resolvida.protocolo(), protocolo);
    }
    conferir_autorizado(c.numero, protocolo);
  }
}

// An authorisation is held at the double before it is processed. A
// resolution finds nothing there (217) and sends the stored request again,
// which the double authorises. The held original is then processed and
// answered 204 (a duplicate): no rejection, the original call consults the
// protocol and answers authorised. The row holds the authorisation, the XML
// its protNFe (100, never the 204), no rejection is recorded.
TEST_F(desfechos_e2e, duplicidade_da_autorizacao_retida_apos_o_reenvio_da_resolucao_e_autorizada) {
  const std::uint32_t n = 7804;
  const std::string k = chave(modelo::nfe, n).to_string();
  const auto retida = reter(sefaz::servico::autorizacao, k, true);
  auto autorizacao = autorizar_em_paralelo(n);
  ASSERT_TRUE(retida->esperar_retidas()) << servidor().err();
  ASSERT_FALSE(m.sefaz().protocolo_autorizacao(k).has_value());

  auto resolucao = resolver_em_paralelo(k);
  ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
  const auto [st_resolucao, resolvida] = resolucao.get();
  ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
  EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(resolvida.protocolo(), protocolo);

  retida->abrir();
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  conferir_resposta_autorizada(autorizacao.get(), k, protocolo);
  // The re-sending, then the original, processed once the key was
  // authorised: a duplicate.
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 2u);
  conferir_autorizado(n, protocolo);
}

// An asynchronous authorisation: the double's receipt (103) is held, and so
// is the answer of a resolution's consultation, which read the document
// "enviado" and finds it authorised. The flow stores "recebido" and polls;
// the resolution's authorisation, saved after that, is stored all the same,
// and the flow stops polling and answers it.
TEST_F(desfechos_e2e, resolucao_durante_o_recibo_assincrono_guarda_a_autorizacao) {
  const std::uint32_t n = 7805;
  const std::string k = chave(modelo::nfe, n).to_string();
  sefaz::cenario assincrono;
  assincrono.t = t::assincrono;
  assincrono.consultas_em_processamento = 1000;
  const auto recibo_retido = reter(sefaz::servico::autorizacao, k, false, assincrono);
  const auto consulta_retida = reter(sefaz::servico::consulta, k, false);

  auto autorizacao = autorizar_em_paralelo(n);
  ASSERT_TRUE(recibo_retido->esperar_retidas()) << servidor().err();
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value();
  auto resolucao = resolver_em_paralelo(k);
  ASSERT_TRUE(consulta_retida->esperar_retidas()) << servidor().err();
  recibo_retido->abrir();
  ASSERT_TRUE(esperar([&] { return m.ler(chave(modelo::nfe, n)).get_situacao() == situacao::recebido; }))
      << servidor().err();
  consulta_retida->abrir();

  ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
  const auto [st_resolucao, resolvida] = resolucao.get();
  ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
  EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(resolvida.protocolo(), protocolo);

  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  conferir_resposta_autorizada(autorizacao.get(), k, protocolo);
  conferir_autorizado(n, protocolo);
}

// An authorised document is imported again (its nfeProc) while it is
// cancelled. The import reads the row authorised while the cancellation's
// save waits behind the test's row lock; an import is never written over a
// final outcome, so it writes nothing and is answered as stored at once. The
// cancellation then lands whole, its XML stays, and an import after it is
// told the document is cancelled.
TEST_F(desfechos_e2e, importacao_durante_um_cancelamento_nao_apaga_o_cancelamento) {
  const std::uint32_t n = 7806;
  const std::string k = chave(modelo::nfe, n).to_string();
  resp::AutorizarXml a;
  auto st = autorizar(n, a);
  ASSERT_TRUE(st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << st.error_message() << servidor().err();
  const auto porta = servidor().porta_grpc();
  tovra::grpc::request::xml::RecuperarXml recuperar;
  recuperar.set_cnpj(pedidos::cnpj_mundo);
  recuperar.set_chave(k);
  tovra::grpc::response::xml::RecuperarXml recuperado;
  st = sistema::chamar(porta, &tovra::grpc::service::Xml::Stub::RecuperarXml, recuperar, recuperado);
  ASSERT_TRUE(st.ok()) << st.error_message();
  // The import then has a column to write over the row it read.
  m.executar("UPDATE documento_eletronico SET motivo = NULL WHERE chave = '" + k + "'");

  auto primeira = m.base_principal().connect();
  const std::string travar = "SELECT id FROM documento_eletronico WHERE chave = '" + k + "' FOR UPDATE";
  test::execute(primeira.get(), "START TRANSACTION");
  test::execute(primeira.get(), travar);
  auto cancelamento = std::async(std::launch::async, [porta, k] {
    resp::Cancelar c;
    auto st = sistema::chamar(porta, &tovra::grpc::service::DOCe::Stub::Cancelar, pedidos::pedido_cancelar(k), c, 60s);
    return std::make_pair(st, c);
  });
  ASSERT_TRUE(esperar([&] { return esperando("UPDATE documento_eletronico%") == 1; })) << servidor().err();
  auto importar = [porta, k, proc = recuperado.xml(), n] {
    tovra::grpc::request::xml::ImportarXml r;
    auto* d = r.add_documento_eletronico_importado();
    d->set_cnpj(pedidos::cnpj_mundo);
    d->set_chave(k);
    d->set_modelo(55);
    d->set_serie(1);
    d->set_numero(n);
    d->set_data_emissao(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
    d->set_hora_emissao("10:00:00");
    d->set_tipo_emissao(gdata::TIPOEMISSAO_NORMAL);
    d->set_xml_autorizacao(proc);
    tovra::grpc::response::xml::ImportarXml out;
    auto st = sistema::chamar(porta, &tovra::grpc::service::Xml::Stub::ImportarXml, r, out, 60s);
    return std::make_pair(st, out);
  };
  // The import carries the authorisation the row holds: it is answered as
  // stored and writes nothing, while the cancellation's write still waits.
  auto importacao = std::async(std::launch::async, importar);
  ASSERT_EQ(importacao.wait_for(60s), std::future_status::ready);
  const auto [st_importacao, importada] = importacao.get();
  ASSERT_TRUE(st_importacao.ok()) << st_importacao.error_message() << servidor().err();
  EXPECT_EQ(importada.erros_importacao_documento_size(), 0) << servidor().err();
  EXPECT_EQ(esperando("UPDATE documento_eletronico%"), 1);

  test::execute(primeira.get(), "ROLLBACK");
  ASSERT_EQ(cancelamento.wait_for(60s), std::future_status::ready);
  const auto [st_cancelamento, cancelada] = cancelamento.get();
  ASSERT_TRUE(st_cancelamento.ok()) << st_cancelamento.error_message() << servidor().err();
  EXPECT_EQ(cancelada.codigo_resposta(), 135u);
  const auto protocolo = m.sefaz().protocolo_evento(k, "110111");
  ASSERT_TRUE(protocolo.has_value());
  EXPECT_EQ(cancelada.protocolo(), *protocolo);
  const std::string resposta_cancelamento = m.xml_guardado("xml_resposta_cancelamento", k);
  const std::string envio_cancelamento = m.xml_guardado("xml_envio_cancelamento", k);
  ASSERT_NE(resposta_cancelamento.find(*protocolo), std::string::npos);

  // Once cancelled, the same import is refused: the cancellation outranks it.
  const auto [st_de_novo, de_novo] = importar();
  ASSERT_TRUE(st_de_novo.ok()) << st_de_novo.error_message();
  ASSERT_EQ(de_novo.erros_importacao_documento_size(), 1);
  EXPECT_EQ(de_novo.erros_importacao_documento(0).chave(), k);

  const auto linha = m.ler(chave(modelo::nfe, n));
  EXPECT_EQ(linha.get_situacao(), situacao::cancelado);
  ASSERT_TRUE(linha.get_protocolo_cancelamento().has_value());
  EXPECT_EQ(std::to_string(*linha.get_protocolo_cancelamento()), *protocolo);
  EXPECT_EQ(m.xml_guardado("xml_resposta_cancelamento", k), resposta_cancelamento);
  EXPECT_EQ(m.xml_guardado("xml_envio_cancelamento", k), envio_cancelamento);
  EXPECT_TRUE(m.sefaz().cancelada(k));
  st = sistema::chamar(porta, &tovra::grpc::service::Xml::Stub::RecuperarXml, recuperar, recuperado);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(recuperado.situacao(), gdata::SITUACAO_CANCELADO);
}

// An authorisation and a resolution of one document at the same moment,
// round after round: the authorisation's request is held at the double
// before it is processed or with its answer built, and the gate opens as
// the resolution starts, a little later each round, so that the two meet
// in whichever order the threads give (the resolution consulting before or
// after the original is processed or stored, sending the request again or
// not). Whatever the order, both calls are answered the double's
// authorisation, and the row and its XML hold it.
TEST_F(desfechos_e2e, autorizacao_e_resolucao_ao_mesmo_tempo_em_muitas_rodadas) {
  constexpr std::uint32_t rodadas = 12;
  for (std::uint32_t i = 0; i < rodadas; ++i) {
    const bool antes = i % 2 == 0;
    const std::uint32_t n = 7810 + i;
    const std::string k = chave(modelo::nfe, n).to_string();
    SCOPED_TRACE("rodada " + std::to_string(i) + (antes ? ", retida antes" : ", retida depois"));
    const auto retida = reter(sefaz::servico::autorizacao, k, antes);
    auto autorizacao = autorizar_em_paralelo(n);
    ASSERT_TRUE(retida->esperar_retidas()) << servidor().err();
    // The gate opens just before the resolution starts, at once after it,
    // or a few milliseconds later.
    const int atraso = static_cast<int>(i / 2) - 1;
    if (atraso < 0) retida->abrir();
    auto resolucao = resolver_em_paralelo(k);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * std::max(atraso, 0)));
    retida->abrir();

    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
    conferir_resposta_autorizada(autorizacao.get(), k, protocolo);
    const auto [st_resolucao, resolvida] = resolucao.get();
    ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
    EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(resolvida.codigo_resposta(), 100u);
    EXPECT_EQ(resolvida.protocolo(), protocolo);
    conferir_autorizado(n, protocolo);
  }
}

// A discard comes while the document's authorisation waits on the XML
// database (the test's session holds the key's XML row): the authority has
// heard nothing yet and would answer a consultation 217. The discard is
// refused at once with the stored situation, nothing asked of the double;
// the authorisation then goes on and is authorised: the row, its XML, the
// double and the authorisation's answer all say authorised.
TEST_F(desfechos_e2e, descarte_durante_a_autorizacao_nada_remove) {
  // A number of its own on each repetition of the test.
  static std::uint32_t proximo = 7900;
  const std::uint32_t n = proximo++;
  const std::string k = chave(modelo::nfe, n).to_string();
  auto trava = m.base_xml().connect();
  test::execute(trava.get(), "START TRANSACTION");
  test::execute(trava.get(), "INSERT INTO doce_xml (chave) VALUES ('" + k + "')");
  auto autorizacao = autorizar_em_paralelo(n);
  const QString registrado = QStringLiteral(
                                 "SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1' AND "
                                 "situacao = 1")
                                 .arg(QString::fromStdString(k));
  ASSERT_TRUE(esperar([&] { return m.consultar(registrado).toInt() == 1; })) << servidor().err();

  // Emitted today, so that a discard of a document left registered would
  // ask the authority first.
  m.executar("UPDATE documento_eletronico SET data_emissao = UTC_TIMESTAMP() - INTERVAL 3 HOUR WHERE chave = '" + k +
             "'");
  req::DescartarDocumentoEletronico r;
  r.set_chave(k);
  resp::DescartarDocumentoEletronico out;
  const auto st = sistema::chamar(servidor().porta_grpc(),
                                  &tovra::grpc::service::DOCe::Stub::DescartarDocumentoEletronico, r, out, 60s);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.error_message(), "A situação atual do documento não é permitida para a realização desta operação");
  int consultas = 0;
  for (const auto& q : m.sefaz().requisicoes())
    if (q.servico == sefaz::servico::consulta && q.conteudo.find(k) != std::string::npos) ++consultas;
  EXPECT_EQ(consultas, 0);
  EXPECT_FALSE(m.sefaz().protocolo_autorizacao(k).has_value());

  test::execute(trava.get(), "ROLLBACK");
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
  conferir_resposta_autorizada(autorizacao.get(), k, protocolo);
  conferir_autorizado(n, protocolo);
  EXPECT_FALSE(m.xml_guardado("xml_envio_autorizacao", k).empty());
}

// An authorisation is held at the double before it is processed; a
// resolution reads the document "enviado" and its consultation finds
// nothing (217), an answer the double holds until the original was
// processed, stored and answered 100. The resolution's re-send finds the
// stored authorisation and sends nothing: the row never goes back in
// flight, and the resolution answers the stored 100. Also when the
// authority would refuse any further consultation (656).
TEST_F(desfechos_e2e, reenvio_da_resolucao_encontra_a_autorizacao_guardada) {
  static std::uint32_t proximo = 7950;
  for (const bool recusa : {false, true}) {
    SCOPED_TRACE(recusa ? "com 656 nas consultas seguintes" : "sem recusa");
    const std::uint32_t n = proximo++;
    const std::string k = chave(modelo::nfe, n).to_string();
    const auto original = reter(sefaz::servico::autorizacao, k, true);
    auto autorizacao = autorizar_em_paralelo(n);
    ASSERT_TRUE(original->esperar_retidas()) << servidor().err();
    // The later rule is tried first: the held consultation, then the refusals.
    if (recusa) {
      sefaz::cenario c;
      c.t = t::consumo_indevido;
      sistema::regra(m.sefaz(), sefaz::servico::consulta, k, c, -1);
    }
    const auto consulta_retida = reter(sefaz::servico::consulta, k, false);
    auto resolucao = resolver_em_paralelo(k);
    ASSERT_TRUE(consulta_retida->esperar_retidas()) << servidor().err();
    original->abrir();
    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
    conferir_resposta_autorizada(autorizacao.get(), k, protocolo);

    consulta_retida->abrir();
    ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
    const auto [st_resolucao, resolvida] = resolucao.get();
    ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
    EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(resolvida.codigo_resposta(), 100u);
    EXPECT_EQ(resolvida.protocolo(), protocolo);
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
    conferir_autorizado(n, protocolo);
  }
}

// A cancellation the double refuses for good (501, out of its deadline),
// then two resolutions: neither sends the cancellation again, both answer
// the document authorised as stored, and the document is never put into
// standby by refusals the user was already told of.
TEST_F(desfechos_e2e, cancelamento_recusado_nao_e_reenviado_pelas_resolucoes) {
  const std::uint32_t n = 7840;
  const std::string k = chave(modelo::nfe, n).to_string();
  resp::AutorizarXml a;
  auto st = autorizar(n, a);
  ASSERT_TRUE(st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << st.error_message() << servidor().err();
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
  sefaz::cenario recusa;
  recusa.t = t::rejeitar;
  recusa.codigo = 501;
  recusa.motivo = "Rejeição: Prazo de cancelamento superior ao previsto na Legislação";
  sistema::regra(m.sefaz(), sefaz::servico::evento, k, recusa, -1);
  resp::Cancelar c;
  st = sistema::chamar(servidor().porta_grpc(), &tovra::grpc::service::DOCe::Stub::Cancelar,
                       pedidos::pedido_cancelar(k), c, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(c.codigo_resposta(), 501u);
  ASSERT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k}), 1u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto resolucao = resolver_em_paralelo(k);
    ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
    const auto [st_resolucao, resolvida] = resolucao.get();
    ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
    EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(resolvida.codigo_resposta(), 100u);
    EXPECT_EQ(resolvida.protocolo(), protocolo);
  }
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k}), 1u);
  EXPECT_FALSE(m.sefaz().cancelada(k));
  conferir_autorizado(n, protocolo);
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave = '%1'")
                            .arg(QString::fromStdString(k)))
                .toInt(),
            0);
}

// A denial (302) whose answer was lost: the row left in flight without its
// protocol, as a reset after the double processed it leaves it. The
// resolution stores the denial with its protocol, never a rejection (a
// denied number is used for good); an operator's standby then is refused
// and leaves it denied. A pending contingency document goes into standby
// and comes out pending, not rejected.
TEST_F(desfechos_e2e, denegacao_perdida_resolvida_e_standby_que_a_preserva) {
  const std::uint32_t n = 7841;
  const std::string k = chave(modelo::nfe, n).to_string();
  sefaz::cenario denegar;
  denegar.t = t::denegar;
  denegar.codigo = 302;
  sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, denegar);
  resp::AutorizarXml a;
  auto st = autorizar(n, a);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor().err();
  ASSERT_EQ(a.situacao(), gdata::SITUACAO_DENEGADO);
  m.executar(
      "UPDATE documento_eletronico SET situacao = 2, protocolo_autorizacao = NULL, data_autorizacao = NULL "
      "WHERE chave = '" +
      k + "'");
  m.executar_xml("UPDATE doce_xml SET xml_resposta_autorizacao = NULL WHERE chave = '" + k + "'");

  auto resolucao = resolver_em_paralelo(k);
  ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
  const auto [st_resolucao, resolvida] = resolucao.get();
  ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor().err();
  EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_DENEGADO);
  EXPECT_EQ(resolvida.codigo_resposta(), 302u);
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
  EXPECT_EQ(resolvida.protocolo(), protocolo);
  auto conferir_denegado = [&] {
    const auto linha = m.ler(chave(modelo::nfe, n));
    EXPECT_EQ(linha.get_situacao(), situacao::denegado);
    EXPECT_EQ(std::to_string(linha.get_protocolo_autorizacao().value_or(0)), protocolo);
    EXPECT_NE(m.xml_guardado("xml_resposta_autorizacao", k).find("<cStat>302</cStat>"), std::string::npos);
  };
  conferir_denegado();

  auto standby = [porta = servidor().porta_grpc()](const std::string& chave, bool habilitar) {
    tovra::grpc::request::standby::ConfigurarStandbyDocumento r;
    r.set_chave(chave);
    r.set_habilitar(habilitar);
    tovra::grpc::response::standby::ConfigurarStandbyDocumento out;
    return sistema::chamar(porta, &tovra::grpc::service::Standby::Stub::ConfigurarStandbyDocumento, r, out, 60s);
  };
  st = standby(k, true);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.error_message(), "A situação atual do documento não é permitida para a realização desta operação");
  st = standby(k, false);
  EXPECT_TRUE(st.ok()) << st.error_message();
  conferir_denegado();

  const std::uint32_t pendente = 7842;
  const std::string kp = chave(modelo::nfe, pendente).to_string();
  ASSERT_TRUE(autorizar(pendente, a).ok());
  // Stored as a contingency document never sent.
  m.executar(
      "UPDATE documento_eletronico SET situacao = 8, tipo_emissao = 5, protocolo_autorizacao = NULL, "
      "data_autorizacao = NULL WHERE chave = '" +
      kp + "'");
  st = standby(kp, true);
  EXPECT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(m.ler(chave(modelo::nfe, pendente)).get_situacao(), situacao::standby);
  st = standby(kp, false);
  EXPECT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(m.ler(chave(modelo::nfe, pendente)).get_situacao(), situacao::pendente);
}

}  // namespace
}  // namespace tovra::test::cancelamento
