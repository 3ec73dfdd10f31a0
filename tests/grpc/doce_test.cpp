#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <grpcpp/grpcpp.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/configuracoes.h"
#include "configuration/arquivo.h"
#include "configuration/type/cancelamento.h"
#include "grpc/server.h"
#include "grpc/service/service_manager.h"
#include "mundo.h"
#include "nfe_exemplo.h"
#include "pedidos.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "velk/xml/document.h"

// The DOCe endpoints end to end: a real client over loopback, the current
// API's server with its own manager, the services against the private
// MariaDB and the SEFAZ double.
namespace tovra::test::cancelamento {
namespace {

namespace app_grpc = tovra::app::grpc;
namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using endpoint = tovra::configuration::type::service::endpoint;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using tovra::test::grpc::prazo;

void carregar_prazo(std::int64_t minutos) {
  gravar_prazo(minutos);
  auto bytes = app::configuration::ler_arquivo(
      app::configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_cancelamento));
  ASSERT_TRUE(bytes.has_value());
  auto registro = tovra::configuration::type::cancelamento::montar(bytes.value());
  ASSERT_TRUE(registro.has_value());
  app::definir_configuracao_cancelamento(registro.value());
}

using pedidos::pedido_autorizar;
using pedidos::pedido_cancelar;

const std::regex data_re("[0-9]{4}-[0-9]{2}-[0-9]{2}");
const std::regex hora_re("[0-9]{2}:[0-9]{2}:[0-9]{2}");

class doce : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    mundo::obter();
    servidor_ =
        new app_grpc::server(endpoint{0, 4, "127.0.0.1"}, std::make_unique<app_grpc::service::service_manager>());
    auto p = servidor_->start();
    ASSERT_TRUE(p.has_value());
    porta_ = p.value();
  }
  static void TearDownTestSuite() { delete servidor_; }

  void SetUp() override {
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
    app::definir_timeout_receita_nfe(20000);
    app::definir_timeout_receita_nfce(20000);
    carregar_prazo(0);
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  void regra(sefaz::servico servico, const std::string& k, sefaz::cenario c) {
    sefaz::regra r;
    r.servico = servico;
    r.chave = k;
    r.acao = std::move(c);
    m.sefaz().adicionar_regra(r);
  }

  ::grpc::Status autorizar(const req::AutorizarXml& r, resp::AutorizarXml& out, std::uint16_t porta = 0,
                           std::chrono::milliseconds limite = 30000ms) {
    auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta ? porta : porta_));
    ::grpc::ClientContext ctx;
    prazo(ctx, limite);
    return stub.AutorizarXml(&ctx, r, &out);
  }
  ::grpc::Status cancelar(const req::Cancelar& r, resp::Cancelar& out) {
    auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta_));
    ::grpc::ClientContext ctx;
    prazo(ctx);
    return stub.Cancelar(&ctx, r, &out);
  }

  mundo& m = mundo::obter();
  static inline app_grpc::server* servidor_ = nullptr;
  static inline std::uint16_t porta_ = 0;
};

// The main road: an NF-e and an NFC-e authorised from XML, then cancelled.
TEST_F(doce, authorise_then_cancel) {
  const struct {
    modelo mod;
    std::uint32_t numero;
  } casos[] = {{modelo::nfe, 9101}, {modelo::nfce, 9102}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    const std::string k = chave(c.mod, c.numero).to_string();
    resp::AutorizarXml a;
    const auto status = autorizar(pedido_autorizar(c.mod, c.numero), a);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(a.codigo_resposta(), 100u);
    EXPECT_FALSE(a.motivo_receita().empty());
    EXPECT_EQ(a.chave(), k);
    EXPECT_EQ(a.codigo_interno(), 12345678u);
    EXPECT_EQ(std::optional<std::string>(a.protocolo()), m.sefaz().protocolo_autorizacao(k));
    EXPECT_TRUE(std::regex_match(a.data_autorizacao(), data_re)) << a.data_autorizacao();
    EXPECT_TRUE(std::regex_match(a.hora_autorizacao(), hora_re)) << a.hora_autorizacao();
    EXPECT_EQ(m.ler(chave(c.mod, c.numero)).get_situacao(), situacao::autorizado);

    resp::Cancelar x;
    const auto sc = cancelar(pedido_cancelar(k), x);
    ASSERT_TRUE(sc.ok()) << sc.error_message();
    EXPECT_EQ(x.codigo_resposta(), 135u);
    EXPECT_EQ(x.chave(), "");
    EXPECT_EQ(x.codigo_interno(), 12345678u);
    EXPECT_FALSE(x.protocolo().empty());
    EXPECT_TRUE(std::regex_match(x.data_autorizacao(), data_re)) << x.data_autorizacao();
    EXPECT_TRUE(std::regex_match(x.hora_autorizacao(), hora_re)) << x.hora_autorizacao();
    const auto depois = m.ler(chave(c.mod, c.numero));
    EXPECT_EQ(depois.get_situacao(), situacao::cancelado);
    ASSERT_TRUE(depois.get_protocolo_cancelamento().has_value());
    EXPECT_EQ(std::to_string(*depois.get_protocolo_cancelamento()), x.protocolo());
    EXPECT_TRUE(m.sefaz().cancelada(k));
  }
}

// What the client sees for each outcome of the authorisation.
TEST_F(doce, autorizar_xml_outcomes) {
  const std::string receita = "A receita completou a operação mas o código status retornado indica que ocorreu um erro";
  const struct caso {
    const char* nome;
    std::uint32_t numero;
    sefaz::cenario cenario;
    ::grpc::StatusCode codigo;
    std::string mensagem;
    gdata::SituacaoDocumento situacao;
    std::uint32_t codigo_resposta;
  } casos[] = {
      {"denegado 110", 9201, {t::denegar, 110}, ::grpc::StatusCode::OK, "", gdata::SITUACAO_DENEGADO, 110},
      {"denegado 302", 9202, {t::denegar, 302}, ::grpc::StatusCode::OK, "", gdata::SITUACAO_DENEGADO, 302},
      {"rejeitado 539",
       9203,
       {t::rejeitar, 539, "Rejeição: Duplicidade de NF-e"},
       ::grpc::StatusCode::CANCELLED,
       receita,
       gdata::SITUACAO_UNKNOWN,
       0},
      {"lote 225",
       9204,
       {t::rejeitar_lote, 225, "Rejeição: Falha no Schema XML"},
       ::grpc::StatusCode::CANCELLED,
       receita,
       gdata::SITUACAO_UNKNOWN,
       0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    regra(sefaz::servico::autorizacao, chave(modelo::nfe, c.numero).to_string(), c.cenario);
    resp::AutorizarXml a;
    const auto status = autorizar(pedido_autorizar(modelo::nfe, c.numero), a);
    EXPECT_EQ(status.error_code(), c.codigo) << status.error_message();
    EXPECT_EQ(status.error_message(), c.mensagem);
    EXPECT_EQ(a.situacao(), c.situacao);
    EXPECT_EQ(a.codigo_resposta(), c.codigo_resposta);
    if (c.codigo == ::grpc::StatusCode::OK) {
      EXPECT_FALSE(a.protocolo().empty());
      EXPECT_FALSE(a.motivo_receita().empty());
    }
  }
}

// A request key other than the XML's is refused with the field named, before
// anything is registered or sent under either key.
TEST_F(doce, autorizar_xml_com_chave_diferente_da_do_xml_e_recusada) {
  const struct {
    modelo mod;
    std::uint32_t numero, outro;
  } casos[] = {{modelo::nfe, 9311, 9312}, {modelo::nfce, 9313, 9314}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    auto r = pedido_autorizar(c.mod, c.numero);
    r.set_chave(chave(c.mod, c.outro).to_string());
    resp::AutorizarXml a;
    const auto status = autorizar(r, a);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_EQ(status.error_message(), "A chave de acesso da requisição difere da chave de acesso do XML");
    for (const auto n : {c.numero, c.outro}) {
      const std::string k = chave(c.mod, n).to_string();
      EXPECT_EQ(
          m.consultar(QString::fromStdString("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '" + k + "'"))
              .toInt(),
          0)
          << k;
      EXPECT_FALSE(m.sefaz().protocolo_autorizacao(k).has_value()) << k;
    }
  }
}

TEST_F(doce, autorizar_xml_key_of_another_company_and_bad_utf8) {
  // The key names another company: the operation refuses it.
  auto r = pedido_autorizar(modelo::nfe, 9301);
  r.set_cnpj("11444777000161");
  resp::AutorizarXml a;
  auto status = autorizar(r, a);
  EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_FALSE(status.error_message().empty());
  EXPECT_FALSE(m.sefaz().protocolo_autorizacao(chave(modelo::nfe, 9301).to_string()).has_value());

  // An invalid byte in the XML is filtered and the document still goes.
  r = pedido_autorizar(modelo::nfe, 9302);
  std::string xml = r.xml();
  xml.insert(xml.find("<NFe"), "<!-- \xff\xfe -->");
  r.set_xml(xml);
  status = autorizar(r, a);
  ASSERT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
}

// What the client sees for the outcomes of a cancellation that are answered.
TEST_F(doce, cancelar_outcomes) {
  // The authority's refusal is an answer, with its status and motive.
  const std::string k1 = m.autorizar(modelo::nfe, 9401).get_chave().toStdString();
  regra(sefaz::servico::evento, k1,
        {t::rejeitar, 501, "Rejeição: Prazo de cancelamento superior ao previsto na Legislação"});
  resp::Cancelar x;
  auto status = cancelar(pedido_cancelar(k1), x);
  ASSERT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(x.codigo_resposta(), 501u);
  EXPECT_EQ(x.motivo_receita(), "Rejeição: Prazo de cancelamento superior ao previsto na Legislação");
  EXPECT_EQ(x.protocolo(), "");

  // A substitute that is not stored: 912 with the fixed motive.
  const std::string k2 = m.autorizar(modelo::nfce, 9402).get_chave().toStdString();
  auto pedido = pedido_cancelar(k2);
  pedido.mutable_chave_substituta()->set_value(chave(modelo::nfce, 9403).to_string());
  x.Clear();
  status = cancelar(pedido, x);
  ASSERT_TRUE(status.ok()) << status.error_message();
  EXPECT_EQ(x.codigo_resposta(), 912u);
  EXPECT_EQ(x.motivo_receita(), "[TOVRA] NF-e Substituta inexistente");
  EXPECT_EQ(x.codigo_interno(), 0u);
  EXPECT_EQ(x.data_autorizacao(), "");
  EXPECT_EQ(x.hora_autorizacao(), "");

  // A substitute stored but not authorised, and an unknown document: INTERNAL.
  m.guardar(modelo::nfce, 9404, situacao::rejeitado, {});
  pedido.mutable_chave_substituta()->set_value(chave(modelo::nfce, 9404).to_string());
  status = cancelar(pedido, x);
  EXPECT_EQ(status.error_code(), ::grpc::StatusCode::INTERNAL);
  EXPECT_EQ(status.error_message(), "Erro ao cancelar documento eletrônico");
  status = cancelar(pedido_cancelar(chave(modelo::nfe, 9405).to_string()), x);
  EXPECT_EQ(status.error_code(), ::grpc::StatusCode::INTERNAL);
  EXPECT_EQ(m.ler(chave(modelo::nfce, 9402)).get_situacao(), situacao::autorizado);
}

// An authorisation in progress when the server stops is answered before
// stop returns; one whose client went away leaves the server serving. Both
// are held at the double until the stop has begun: the first once its client
// has gone, the second with its client waiting.
TEST_F(doce, stop_and_client_gone_during_an_authorisation) {
  app_grpc::server proprio(endpoint{0, 2, "127.0.0.1"}, std::make_unique<app_grpc::service::service_manager>());
  auto p = proprio.start();
  ASSERT_TRUE(p.has_value());
  // Numbers of their own on each repetition of the test.
  static std::uint32_t proximo = 9501;
  const std::uint32_t sem_cliente_n = proximo, em_curso_n = proximo + 1;
  proximo = proximo + 2 > 9599 ? 9501 : proximo + 2;
  const auto portao = std::make_shared<sefaz::portao>();
  for (const std::uint32_t n : {sem_cliente_n, em_curso_n}) {
    sefaz::cenario retida;
    retida.retencao = portao;
    retida.reter_antes = true;
    regra(sefaz::servico::autorizacao, chave(modelo::nfe, n).to_string(), retida);
  }
  // Lets the held requests go whatever fails first.
  struct abrir_no_fim {
    sefaz::portao& p;
    ~abrir_no_fim() { p.abrir(); }
  } aberto_no_fim{*portao};

  auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(p.value()));
  ::grpc::ClientContext contexto_perdido;
  prazo(contexto_perdido, 30000ms);
  resp::AutorizarXml perdido;
  ::grpc::Status status;
  std::thread sem_cliente(
      [&] { status = stub.AutorizarXml(&contexto_perdido, pedido_autorizar(modelo::nfe, sem_cliente_n), &perdido); });
  const bool primeira_retida = portao->esperar_retidas(1);
  contexto_perdido.TryCancel();
  sem_cliente.join();
  ASSERT_TRUE(primeira_retida);
  EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);

  ::grpc::Status em_curso;
  resp::AutorizarXml a;
  std::thread cliente([&] { em_curso = autorizar(pedido_autorizar(modelo::nfe, em_curso_n), a, p.value()); });
  const bool segunda_retida = portao->esperar_retidas(2);
  std::thread parada([&] { proprio.stop(); });
  // The stop has begun once the port takes no connection.
  const auto recusa_conexoes = [porta = p.value()] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in onde{};
    onde.sin_family = AF_INET;
    onde.sin_port = htons(porta);
    onde.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool recusada = ::connect(s, reinterpret_cast<const sockaddr*>(&onde), sizeof onde) != 0;
    ::close(s);
    return recusada;
  };
  const auto ate_parar = std::chrono::steady_clock::now() + 10s;
  while (segunda_retida && !recusa_conexoes() && std::chrono::steady_clock::now() < ate_parar)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(recusa_conexoes());
  portao->abrir();
  parada.join();
  cliente.join();
  ASSERT_TRUE(segunda_retida);
  EXPECT_TRUE(em_curso.ok()) << em_curso.error_message();
  EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
  // The first call's operation went on without its client and stores its
  // outcome once the double answers it.
  const auto ate = std::chrono::steady_clock::now() + 10s;
  while (m.ler(chave(modelo::nfe, sem_cliente_n)).get_situacao() != situacao::autorizado &&
         std::chrono::steady_clock::now() < ate)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(m.ler(chave(modelo::nfe, sem_cliente_n)).get_situacao(), situacao::autorizado);
}

}  // namespace
}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {
namespace {

// The NF-e events of an authorised NF-e, registered and refused.
TEST_F(doce, nfe_events) {
  auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta_));
  const std::string k = m.autorizar(modelo::nfe, 9601).get_chave().toStdString();

  req::CartaCorrecao carta;
  carta.set_cnpj("11222333000181");
  carta.set_chave(k);
  carta.set_data_evento("2024-05-10");
  carta.set_hora_evento("14:30:00");
  carta.set_fuso_evento(static_cast<std::uint32_t>(-10800));
  carta.set_numero_sequencial(1);
  carta.set_correcao("Correcao do endereco do destinatario da mercadoria");
  resp::CartaCorrecao rc;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.CartaCorrecao(&ctx, carta, &rc);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(rc.codigo_resposta(), 135u);
  EXPECT_FALSE(rc.motivo_receita().empty());
  EXPECT_FALSE(rc.protocolo().empty());
  EXPECT_NE(rc.protocolo(), "0");

  // A refusal of the letter is an answer; the same refusal of a delivery
  // failure is CANCELLED.
  regra(sefaz::servico::evento, k, {t::rejeitar, 573, "Rejeição: Duplicidade de Evento"});
  carta.set_numero_sequencial(2);
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.CartaCorrecao(&ctx, carta, &rc);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(rc.codigo_resposta(), 573u);
  EXPECT_EQ(rc.motivo_receita(), "Rejeição: Duplicidade de Evento");

  req::InsucessoEntregaNfe insucesso;
  insucesso.set_cnpj("11222333000181");
  insucesso.set_chave(k);
  insucesso.set_numero_sequencial(1);
  const std::string agora = QDateTime::currentDateTimeUtc().toOffsetFromUtc(-10800).toString(Qt::ISODate).toStdString();
  insucesso.set_data_hora_emissao(agora);
  insucesso.set_data_hora_tentativa_entrega(agora);
  insucesso.set_motivo(req::InsucessoEntregaNfe::MOTIVO_RECUSA_DO_RECEBEDOR);
  insucesso.set_hash_tentativa_entrega("L9ThxnotKPzthJ7hu3bnORuT6xI=");
  resp::InsucessoEntregaNfe ri;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.InsucessoEntregaNfe(&ctx, insucesso, &ri);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED) << status.error_message();
    EXPECT_EQ(status.error_message(),
              "A receita completou a operação mas o código status retornado indica que ocorreu um erro");
  }
  m.sefaz().limpar_regras();
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.InsucessoEntregaNfe(&ctx, insucesso, &ri);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(ri.codigo_resposta(), 135u);
  EXPECT_FALSE(ri.protocolo().empty());
  EXPECT_TRUE(
      std::regex_match(ri.data_hora_autorizacao(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << ri.data_hora_autorizacao();
  // The double answers at -03:00; the client reads the company's wall-clock
  // (-04:00), as the row keeps it.
  auto na_empresa = [](const std::string& texto) {
    const QString t = QString::fromStdString(texto);
    return QDateTime(QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(t.mid(11, 8), QStringLiteral("hh:mm:ss")), Qt::OffsetFromUTC, mundo::fuso);
  };
  EXPECT_LT(std::abs(na_empresa(ri.data_hora_autorizacao()).secsTo(QDateTime::currentDateTimeUtc())), 300)
      << ri.data_hora_autorizacao();
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT DATE_FORMAT(data_autorizacao, '%Y-%m-%dT%H:%i:%s') FROM "
                                       "doce_insucesso_entrega_nfe WHERE chave = '%1' AND numero_sequencial = 1")
                            .arg(QString::fromStdString(k)))
                .toString()
                .toStdString(),
            ri.data_hora_autorizacao());

  req::CancelarInsucessoEntregaNfe cancela;
  cancela.set_cnpj("11222333000181");
  cancela.set_chave(k);
  cancela.set_numero_sequencial(1);
  cancela.set_data_hora_emissao(agora);
  resp::CancelarInsucessoEntregaNfe rx;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.CancelarInsucessoEntregaNfe(&ctx, cancela, &rx);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(rx.codigo_resposta(), 135u);
  EXPECT_FALSE(rx.protocolo().empty());
  EXPECT_FALSE(rx.data_hora_cancelamento().empty());
  EXPECT_LT(std::abs(na_empresa(rx.data_hora_cancelamento()).secsTo(QDateTime::currentDateTimeUtc())), 300)
      << rx.data_hora_cancelamento();

  // Texts without an offset are the company's wall-clock, whatever the
  // host's zone: stored as written and sent at the company's offset.
  const std::string parede =
      QDateTime::currentDateTimeUtc().toOffsetFromUtc(mundo::fuso).toString(Qt::ISODate).left(19).toStdString();
  insucesso.set_numero_sequencial(2);
  insucesso.set_data_hora_emissao(parede);
  insucesso.set_data_hora_tentativa_entrega("2026-12-16T23:30:00");
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.InsucessoEntregaNfe(&ctx, insucesso, &ri);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(ri.codigo_resposta(), 135u);
  cancela.set_numero_sequencial(2);
  cancela.set_data_hora_emissao(parede);
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.CancelarInsucessoEntregaNfe(&ctx, cancela, &rx);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(rx.codigo_resposta(), 135u);
  const QString onde = QStringLiteral(" FROM doce_insucesso_entrega_nfe WHERE chave = '%1' AND numero_sequencial = 2")
                           .arg(QString::fromStdString(k));
  auto coluna = [&](const char* nome) {
    return m.consultar(QStringLiteral("SELECT DATE_FORMAT(%1, '%Y-%m-%dT%H:%i:%s')").arg(QLatin1String(nome)) + onde)
        .toString()
        .toStdString();
  };
  EXPECT_EQ(coluna("data_emissao_autorizacao"), parede);
  EXPECT_EQ(coluna("data_tentativa_entrega"), "2026-12-16T23:30:00");
  EXPECT_EQ(coluna("data_emissao_cancelamento"), parede);
  const auto xml = m.consultar_xml(QStringLiteral("SELECT xml_envio_autorizacao FROM doce_insucesso_entrega_nfe_xml "
                                                  "WHERE chave = '%1' AND numero_sequencial = 2")
                                       .arg(QString::fromStdString(k)))
                       .value<TOVRA::Sql::ByteVector>();
  const std::string enviado(xml.begin(), xml.end());
  EXPECT_NE(enviado.find("<dhEvento>" + parede + "-04:00</dhEvento>"), std::string::npos) << enviado;
  EXPECT_NE(enviado.find("<dhTentativaEntrega>2026-12-16T23:30:00-04:00</dhTentativaEntrega>"), std::string::npos)
      << enviado;

  // A key of another company is refused by the operation.
  carta.set_cnpj("11444777000161");
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.CartaCorrecao(&ctx, carta, &rc);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {
namespace {

// A document read back by its key, as the last of its series and by filters,
// then resolved; a stored document that never took effect discarded.
TEST_F(doce, queries_discard_and_resolution) {
  auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta_));
  resp::AutorizarXml a;
  ASSERT_TRUE(autorizar(pedido_autorizar(modelo::nfe, 9701), a).ok());
  const std::string k = chave(modelo::nfe, 9701).to_string();

  req::ConsultarDocumentoEletronico consulta;
  consulta.set_cnpj("11222333000181");
  consulta.set_chave(k);
  resp::ConsultarDocumentoEletronico rc;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ConsultarDocumentoEletronico(&ctx, consulta, &rc);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  const auto& d = rc.documento();
  EXPECT_EQ(d.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(d.chave(), k);
  EXPECT_EQ(d.numero(), 9701u);
  EXPECT_EQ(d.serie(), 1u);
  EXPECT_EQ(d.protocolo_autorizacao(), a.protocolo());
  EXPECT_EQ(d.data_autorizacao(), a.data_autorizacao());
  EXPECT_EQ(d.hora_autorizacao(), "");
  EXPECT_TRUE(std::regex_match(d.data_emissao(), data_re)) << d.data_emissao();
  EXPECT_EQ(d.data_cancelamento(), "");
  EXPECT_EQ(d.protocolo_cancelamento(), "");

  const struct {
    const char* nome;
    std::string cnpj, chave;
    ::grpc::StatusCode codigo;
    const char* mensagem;
  } casos[] = {
      {"não guardada", "11222333000181", chave(modelo::nfe, 9799).to_string(), ::grpc::StatusCode::NOT_FOUND,
       "Documento não encontrado"},
      {"de outra empresa", "11444777000161", k, ::grpc::StatusCode::CANCELLED,
       "Falha ao consultar documento eletrônico"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    consulta.set_cnpj(c.cnpj);
    consulta.set_chave(c.chave);
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ConsultarDocumentoEletronico(&ctx, consulta, &rc);
    EXPECT_EQ(status.error_code(), c.codigo);
    EXPECT_EQ(status.error_message(), c.mensagem);
  }

  req::ConsultarUltimoDocumentoEletronico ultimo;
  ultimo.set_cnpj("11222333000181");
  ultimo.set_modelo(gdata::MODELO_NFE);
  ultimo.set_serie(1);
  resp::ConsultarUltimoDocumentoEletronico ru;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ConsultarUltimoDocumentoEletronico(&ctx, ultimo, &ru);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_GE(ru.documento_eletronico().numero(), 9701u);
  EXPECT_EQ(ru.documento_eletronico().chave(), "");
  ultimo.set_serie(77);
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ConsultarUltimoDocumentoEletronico(&ctx, ultimo, &ru);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_EQ(status.error_message(), "Nenhum documento foi emitido");
  }

  req::ConsultarDocumentoEletronicoFiltros filtros;
  filtros.set_cnpj("11222333000181");
  filtros.set_modelo(gdata::MODELO_NFE);
  filtros.set_situacoes(8 | 0x10000);
  filtros.mutable_numero_inicial()->set_value(9701);
  filtros.mutable_numero_final()->set_value(9701);
  resp::ConsultarDocumentoEletronicoFiltros rf;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ConsultarDocumentoEletronicoFiltros(&ctx, filtros, &rf);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  ASSERT_EQ(rf.documento_eletronico_size(), 1);
  EXPECT_EQ(rf.documento_eletronico(0).chave(), k);
  EXPECT_EQ(rf.documento_eletronico(0).hora_autorizacao(), "");
  filtros.set_situacoes(0x10000);
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ConsultarDocumentoEletronicoFiltros(&ctx, filtros, &rf);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_EQ(status.error_message(), "Situações informadas na consulta não são válidas");
  }

  req::ResolverDocumentoEletronico resolver;
  resolver.set_cnpj("11222333000181");
  resolver.set_chave(k);
  resp::ResolverDocumentoEletronico rr;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.ResolverDocumentoEletronico(&ctx, resolver, &rr);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(rr.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(rr.chave(), k);
  EXPECT_NE(rr.protocolo(), "");

  // Discard: a registered document of long ago goes once.
  m.guardar(modelo::nfe, 9702, situacao::registrado);
  const std::string k2 = chave(modelo::nfe, 9702).to_string();
  m.executar("UPDATE documento_eletronico SET data_emissao = '2020-01-01 00:00:00' WHERE chave = '" + k2 + "'");
  req::DescartarDocumentoEletronico descartar;
  descartar.set_chave(k2);
  resp::DescartarDocumentoEletronico rd;
  for (int vez = 0; vez < 2; ++vez) {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.DescartarDocumentoEletronico(&ctx, descartar, &rd);
    if (vez == 0) {
      EXPECT_TRUE(status.ok()) << status.error_message();
    } else {
      EXPECT_EQ(status.error_code(), ::grpc::StatusCode::CANCELLED);
      EXPECT_EQ(status.error_message(), "O documento eletrônico não foi encontrado");
    }
  }
  descartar.set_chave("");
  ::grpc::ClientContext ctx;
  prazo(ctx);
  EXPECT_EQ(stub.DescartarDocumentoEletronico(&ctx, descartar, &rd).error_code(), ::grpc::StatusCode::CANCELLED);
}

}  // namespace
}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {
namespace {

// An IBS/CBS event of an NF-e authorised through the API, refused and
// registered, then cancelled.
TEST_F(doce, ibs_cbs_event_and_its_cancellation) {
  auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta_));
  resp::AutorizarXml a;
  ASSERT_TRUE(autorizar(pedido_autorizar(modelo::nfe, 9801), a).ok());
  const std::string k = chave(modelo::nfe, 9801).to_string();
  req::LiberarCreditoPresumido liberar;
  liberar.set_chave(k);
  liberar.set_numero_sequencial(1);
  resp::EventoIbsCbs r;

  regra(sefaz::servico::evento, k, {t::rejeitar, 999, "Rejeição: Erro não catalogado"});
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.LiberarCreditoPresumido(&ctx, liberar, &r);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(r.codigo_resposta(), 999u);
  EXPECT_EQ(r.motivo_receita(), "Rejeição: Erro não catalogado");

  m.sefaz().limpar_regras();
  r.Clear();
  liberar.set_numero_sequencial(2);
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.LiberarCreditoPresumido(&ctx, liberar, &r);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(r.codigo_resposta(), 135u) << r.motivo_receita();
  EXPECT_TRUE(r.has_protocolo());

  req::CancelarEvento cancelar;
  cancelar.set_chave(k);
  cancelar.set_numero_sequencial(2);
  cancelar.set_codigo_evento(req::CancelarEvento::LIBERAR_CREDITO_PRESUMIDO);
  resp::EventoIbsCbs rc;
  {
    ::grpc::ClientContext ctx;
    prazo(ctx);
    const auto status = stub.CancelarEvento(&ctx, cancelar, &rc);
    ASSERT_TRUE(status.ok()) << status.error_message();
  }
  EXPECT_EQ(rc.codigo_resposta(), 135u) << rc.motivo_receita();
  EXPECT_TRUE(rc.has_protocolo());
}

}  // namespace
}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {
namespace {

// One call of a DOCe method: its status and the authority's status code.
struct chamada {
  ::grpc::Status status;
  std::uint32_t codigo = 0;
};

template <class Pedido, class Resposta>
chamada chamar(tovra::grpc::service::DOCe::Stub& stub,
               ::grpc::Status (tovra::grpc::service::DOCe::Stub::*metodo)(::grpc::ClientContext*, const Pedido&,
                                                                          Resposta*),
               const Pedido& pedido) {
  ::grpc::ClientContext ctx;
  prazo(ctx);
  Resposta resposta;
  auto status = (stub.*metodo)(&ctx, pedido, &resposta);
  return {status, resposta.codigo_resposta()};
}

gdata::Decimal decimal(std::int64_t numero, std::uint32_t fator) {
  gdata::Decimal d;
  d.set_numero(numero);
  d.set_fator(fator);
  return d;
}

// The fields every IBS/CBS item group has.
template <class Grupo>
Grupo* grupo(Grupo* g, std::uint32_t item, gdata::Decimal ibs, gdata::Decimal cbs, gdata::Decimal quantidade,
             const char* unidade) {
  g->set_numero_item(item);
  *g->mutable_ibs() = ibs;
  *g->mutable_cbs() = cbs;
  *g->mutable_grupo_controle_estoque()->mutable_quantidade() = quantidade;
  g->mutable_grupo_controle_estoque()->set_unidade(unidade);
  return g;
}

// Each event with fields of its own, through its endpoint: the event the
// authority receives carries them in the request's order; an IBS/CBS event
// is then cancelled by its kind, which marks its own table's row.
TEST_F(doce, each_event_sends_its_own_fields) {
  using D = tovra::grpc::service::DOCe::Stub;
  using chamador = std::function<chamada(D&, const std::string&)>;
  struct caso {
    const char* nome;
    chamador enviar;
    std::vector<std::string> trechos;
    // IBS/CBS only: the event's table and its kind for CancelarEvento.
    const char* tabela = nullptr;
    req::CancelarEvento::CodigoEvento codigo = req::CancelarEvento::CODIGO_EVENTO_UNKNOWN;
  };
  const std::string agora = QDateTime::currentDateTimeUtc().toOffsetFromUtc(-10800).toString(Qt::ISODate).toStdString();
  const std::string referenciada = chave(modelo::nfe, 9999).to_string();
  const caso casos[] = {
      {"carta de correção",
       [](D& s, const std::string& k) {
         auto p = pedidos::pedido_carta_correcao(k);
         p.set_correcao("Troca do numero do endereco do destinatario para 1200");
         return chamar(s, &D::CartaCorrecao, p);
       },
       {"<tpEvento>110110</tpEvento>", "<xCorrecao>Troca do numero do endereco do destinatario para 1200</xCorrecao>"}},
      {"insucesso de entrega",
       [&agora](D& s, const std::string& k) {
         req::InsucessoEntregaNfe p;
         p.set_cnpj(pedidos::cnpj_mundo);
         p.set_chave(k);
         p.set_numero_sequencial(1);
         p.set_data_hora_emissao(agora);
         p.set_data_hora_tentativa_entrega(agora);
         p.mutable_numero_tentativa_entrega()->set_value(3);
         p.set_motivo(req::InsucessoEntregaNfe::MOTIVO_OUTROS);
         p.mutable_justificativa_motivo()->set_value("Portaria fechada no horario comercial");
         *p.mutable_latitude_gps() = decimal(-23550520, 6);
         *p.mutable_longitude_gps() = decimal(-46633308, 6);
         p.set_hash_tentativa_entrega("L9ThxnotKPzthJ7hu3bnORuT6xI=");
         return chamar(s, &D::InsucessoEntregaNfe, p);
       },
       {"<nTentativa>3</nTentativa>", "<tpMotivo>4</tpMotivo>",
        "<xJustMotivo>Portaria fechada no horario comercial</xJustMotivo>", "<latGPS>-23.550520</latGPS>",
        "<longGPS>-46.633308</longGPS>", "<hashTentativaEntrega>L9ThxnotKPzthJ7hu3bnORuT6xI=</hashTentativaEntrega>"}},
      {"previsão de entrega",
       [](D& s, const std::string& k) {
         req::AtualizarPrevisaoEntrega p;
         p.set_chave(k);
         p.set_numero_sequencial(1);
         p.set_data_entrega("2027-03-15");
         return chamar(s, &D::AtualizarPrevisaoEntrega, p);
       },
       {"<tpEvento>112150</tpEvento>", "<dPrevEntrega>2027-03-15</dPrevEntrega>"},
       "atualizar_previsao_entrega",
       req::CancelarEvento::ATUALIZAR_PREVISAO_ENTREGA},
      {"consumo pessoal",
       [&referenciada](D& s, const std::string& k) {
         req::ConsumoPessoal p;
         p.set_chave(k);
         p.set_numero_sequencial(1);
         auto* g = grupo(p.add_grupo_consumo(), 1, decimal(1050, 2), decimal(230, 2), decimal(15000, 4), "UN");
         g->mutable_dfe_referenciado()->set_chave(k);
         g->mutable_dfe_referenciado()->set_numero_item(1);
         g = grupo(p.add_grupo_consumo(), 2, decimal(123456789012345, 2), decimal(1, 2), decimal(25, 4), "KG");
         g->mutable_dfe_referenciado()->set_chave(referenciada);
         g->mutable_dfe_referenciado()->set_numero_item(17);
         return chamar(s, &D::ConsumoPessoal, p);
       },
       {"<tpEvento>211120</tpEvento>",
        "<gConsumo nItem=\"1\"><vIBS>10.50</vIBS><vCBS>2.30</vCBS><gControleEstoque><qConsumo>1.5000</qConsumo><"
        "uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>",
        "<gConsumo nItem=\"2\"><vIBS>1234567890123.45</vIBS><vCBS>0.01</vCBS>", "<qConsumo>0.0025</qConsumo>",
        "<chaveAcesso>" + referenciada + "</chaveAcesso><nItem>17</nItem>"},
       "consumo_pessoal",
       req::CancelarEvento::CONSUMO_PESSOAL},
      {"fornecimento não realizado",
       [](D& s, const std::string& k) {
         req::FornecimentoNaoRealizado p;
         p.set_chave(k);
         p.set_numero_sequencial(1);
         grupo(p.add_grupo_item(), 990, decimal(0, 2), decimal(10000, 6), decimal(1, 4), "CX12");
         return chamar(s, &D::FornecimentoNaoRealizado, p);
       },
       {"<tpEvento>112140</tpEvento>",
        "<gItemNaoFornecido nItem=\"990\"><vIBS>0.00</vIBS><vCBS>0.01</vCBS><gControleEstoque><qNaoFornecida>0.0001<"
        "/qNaoFornecida><uNaoFornecida>CX12</uNaoFornecida>"},
       "fornecimento_nao_realizado",
       req::CancelarEvento::FORNECIMENTO_NAO_REALIZADO},
      {"importação ALC/ZFM",
       [](D& s, const std::string& k) {
         req::ImportacaoAlcZfm p;
         p.set_chave(k);
         p.set_numero_sequencial(1);
         grupo(p.add_grupo_consumo(), 2, decimal(123456789012345, 2), decimal(7, 2), decimal(999999999990000, 4),
               "TON");
         return chamar(s, &D::ImportacaoAlcZfm, p);
       },
       {"<tpEvento>112120</tpEvento>", "<gConsumo nItem=\"2\"><vIBS>1234567890123.45</vIBS><vCBS>0.07</vCBS>",
        "<qtde>99999999999.0000</qtde><unidade>TON</unidade>"},
       "importacao_alc_zfm",
       req::CancelarEvento::IMPORTACAO_ALC_ZFM},
      {"perda durante o transporte",
       [](D& s, const std::string& k) {
         req::PerdaDuranteTransporte p;
         p.set_chave(k);
         p.set_numero_sequencial(1);
         auto* e =
             grupo(p.add_grupo_perecimento(), 7, decimal(123456789012345, 2), decimal(5, 2), decimal(12345, 4), "LT")
                 ->mutable_grupo_controle_estoque();
         *e->mutable_ibs() = decimal(987654321, 2);
         *e->mutable_cbs() = decimal(3, 2);
         return chamar(s, &D::PerdaDuranteTransporte, p);
       },
       {"<tpEvento>112130</tpEvento>",
        "<gPerecimento nItem=\"7\"><vIBS>1234567890123.45</vIBS><vCBS>0.05</vCBS><gControleEstoque><qPerecimento>1."
        "2345</qPerecimento><uPerecimento>LT</uPerecimento><vIBS>9876543.21</vIBS><vCBS>0.03</vCBS>"},
       "perda_durante_transporte",
       req::CancelarEvento::PERDA_DURANTE_TRANSPORTE},
  };
  auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta_));
  std::uint32_t numero = 9901;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    resp::AutorizarXml a;
    ASSERT_TRUE(autorizar(pedido_autorizar(modelo::nfe, numero), a).ok());
    const std::string k = chave(modelo::nfe, numero++).to_string();
    const auto r = c.enviar(stub, k);
    ASSERT_TRUE(r.status.ok()) << r.status.error_message();
    ASSERT_EQ(r.codigo, 135u);
    const auto pedidos = m.sefaz().requisicoes();
    ASSERT_FALSE(pedidos.empty());
    ASSERT_EQ(pedidos.back().servico, sefaz::servico::evento);
    const std::string& envio = pedidos.back().conteudo;
    std::size_t desde = 0;
    for (const auto& trecho : c.trechos) {
      const auto onde = envio.find(trecho, desde);
      ASSERT_NE(onde, std::string::npos) << trecho << "\n" << envio;
      desde = onde + trecho.size();
    }
    if (!c.tabela) continue;

    req::CancelarEvento cancelar;
    cancelar.set_chave(k);
    cancelar.set_numero_sequencial(1);
    cancelar.set_codigo_evento(c.codigo);
    const auto rc = chamar(stub, &D::CancelarEvento, cancelar);
    ASSERT_TRUE(rc.status.ok()) << rc.status.error_message();
    EXPECT_EQ(rc.codigo, 135u);
    EXPECT_FALSE(m.consultar(QString::fromStdString(std::string("SELECT protocolo_cancelamento FROM ") + c.tabela +
                                                    " WHERE chave = '" + k + "' AND numero_sequencial = 1"))
                     .isNull());
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
