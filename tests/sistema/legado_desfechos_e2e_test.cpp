#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_no_mundo.h"
#include "support/mariadb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

// Answers of the legacy gRPC API from a row another operation stored,
// through the real program: an asynchronous authorisation that a
// resolution resolved, a resolution whose re-send meets the document
// cancelled meanwhile, a cancellation that lost to another. Each is
// answered the stored outcome whole (status, reason, protocol, date at the
// company's offset, XML), which is what the double holds and what the
// API's own reads of the document then give.
namespace tovra::test::cancelamento {
namespace {

namespace msg = TOVRA::Grpc::Message;
namespace data = TOVRA::Grpc::Data;
using NFe = TOVRA::Grpc::Service::NFe::Stub;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using sistema::esperar;

const std::uint64_t cnpj_legado = std::stoull(pedidos::cnpj_mundo);

// A date of the legacy API as ISO text with its offset
// ("2026-12-19T04:31:07-04:00"): the wall-clock and the offset it was given at.
std::string iso(const data::DateTime& d) {
  const QDate dia(static_cast<int>(d.date().year()), static_cast<int>(d.date().month()),
                  static_cast<int>(d.date().day()));
  const QTime hora(static_cast<int>(d.time().hour()), static_cast<int>(d.time().minute()),
                   static_cast<int>(d.time().second()));
  return QDateTime(dia, hora, Qt::OffsetFromUTC, d.offset_from_utc()).toString(Qt::ISODate).toStdString();
}

// An instant of the authority ("2026-12-19T05:31:07-03:00") on the
// company's wall-clock, as the answers give it.
std::string na_empresa(const std::string& instante) {
  return QDateTime::fromString(QString::fromStdString(instante), Qt::ISODate)
      .toOffsetFromUtc(mundo::fuso)
      .toString(Qt::ISODate)
      .toStdString();
}

// The text of the first element of that name in the XML from `desde` on
// (the first "<retEvento" of a procEventoNFe, whose request names the
// authorisation's protocol); empty when none.
std::string elemento(const std::string& xml, const std::string& nome, const std::string& desde = {}) {
  const auto comeco = desde.empty() ? 0 : xml.find(desde);
  if (comeco == std::string::npos) return {};
  const auto inicio = xml.find("<" + nome + ">", comeco);
  if (inicio == std::string::npos) return {};
  const auto de = inicio + nome.size() + 2;
  const auto ate = xml.find("</" + nome + ">", de);
  return ate == std::string::npos ? std::string() : xml.substr(de, ate - de);
}

// The XML without the declaration RecuperarXml's documents begin with.
std::string sem_declaracao(const std::string& xml) {
  if (xml.rfind("<?xml", 0) != 0) return xml;
  const auto fim = xml.find("?>");
  if (fim == std::string::npos) return xml;
  const auto raiz = xml.find('<', fim);
  return raiz == std::string::npos ? std::string() : xml.substr(raiz);
}

class legado_desfechos_e2e : public servidor_no_mundo {
 protected:
  // A number of its own for each document, also across repetitions.
  static std::uint32_t numero() {
    static std::uint32_t proximo = 9100;
    return proximo++;
  }

  template <class Req, class Resp>
  std::future<std::pair<::grpc::Status, Resp>> em_paralelo(::grpc::Status (NFe::*metodo)(::grpc::ClientContext*,
                                                                                         const Req&, Resp*),
                                                           Req pedido) {
    return std::async(std::launch::async, [porta = servidor_->porta_legado(), metodo, pedido] {
      Resp r;
      auto st = sistema::chamar(porta, metodo, pedido, r, 60s);
      return std::make_pair(st, r);
    });
  }

  // The answer of a call made by em_paralelo, once it came; an empty one,
  // the failure reported, when it did not or failed.
  template <class Resp>
  Resp resposta(std::future<std::pair<::grpc::Status, Resp>>& chamada) {
    if (chamada.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer within 60 s" << servidor_->err();
      return {};
    }
    auto [st, r] = chamada.get();
    EXPECT_TRUE(st.ok()) << st.error_message() << servidor_->err();
    EXPECT_FALSE(r.has_erro()) << r.erro().DebugString() << servidor_->err();
    return r;
  }

  template <class Req, class Resp>
  Resp chamar(::grpc::Status (NFe::*metodo)(::grpc::ClientContext*, const Req&, Resp*), const Req& pedido) {
    Resp r;
    const auto st = sistema::chamar(servidor_->porta_legado(), metodo, pedido, r, 60s);
    EXPECT_TRUE(st.ok()) << st.error_message() << servidor_->err();
    EXPECT_FALSE(r.has_erro()) << r.erro().DebugString() << servidor_->err();
    return r;
  }

  static msg::RequisicaoResolverDocumento pedido_resolver(const std::string& k) {
    msg::RequisicaoResolverDocumento r;
    r.set_cnpj(cnpj_legado);
    r.set_chave(k);
    return r;
  }

  static msg::RequisicaoCancelamento pedido_cancelar(const std::string& k, const std::string& justificativa) {
    msg::RequisicaoCancelamento r;
    r.set_cnpj(cnpj_legado);
    r.set_chave(k);
    r.set_justificativa(justificativa);
    return r;
  }

  msg::RespostaRecuperarXml recuperar(const std::string& k) {
    msg::RequisicaoRecuperarXml r;
    r.set_cnpj(cnpj_legado);
    r.set_chave(k);
    return chamar(&NFe::RecuperarXml, r);
  }

  msg::RespostaConsultarDocumentoEletronico consultar(const std::string& k) {
    msg::RequisicaoConsultarDocumentoEletronico r;
    r.set_cnpj(cnpj_legado);
    r.set_chave(k);
    return chamar(&NFe::ConsultarDocumentoEletronico, r);
  }

  // The stored situation of the key; not registered while it has no row.
  situacao situacao_de(std::uint32_t n) {
    const auto k = chave(modelo::nfe, n);
    const int linhas = m.consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                                       .arg(QString::fromStdString(k.to_string())))
                           .toInt();
    return linhas == 0 ? situacao::nao_registrado : m.ler(k).get_situacao();
  }

  // The stored cancellation of the key, as the API's reads give it: the
  // double's protocol in the row and in its XML, the date the double
  // registered it at, on the company's wall-clock. Returns that date.
  std::string cancelamento_guardado(const std::string& k, const std::string& protocolo,
                                    const std::string& codigo_status) {
    const auto xml = recuperar(k);
    EXPECT_EQ(xml.situacao_documento(), data::CANCELADO);
    const std::string& evento = xml.xml_cancelamento();
    EXPECT_EQ(elemento(evento, "nProt", "<retEvento"), protocolo) << evento;
    EXPECT_EQ(elemento(evento, "cStat", "<retEvento"), codigo_status) << evento;
    const std::string quando = na_empresa(elemento(evento, "dhRegEvento", "<retEvento"));
    EXPECT_FALSE(quando.empty()) << evento;

    const auto linha = consultar(k);
    EXPECT_EQ(linha.situacao_documento(), data::CANCELADO);
    EXPECT_EQ(linha.protocolo_cancelamento(), protocolo);
    EXPECT_EQ(iso(linha.data_cancelamento()), quando);
    return quando;
  }
};

// An asynchronous authorisation polls its receipt (the double answers "em
// processamento" for as long as the test runs) while a resolution of the
// same document finds it authorised and stores it; the resolution's XML
// write waits behind the test's lock of the key's XML row. Held for a
// moment, the authorisation, which meets the stored row before its XML, is
// answered AUTORIZADO with the double's protocol and date and the nfeProc
// RecuperarXml hands out (there after an XML declaration), as the legacy
// contract requires. Held past the authorisation's wait, it is answered an
// error saying the XML is not there yet, never AUTORIZADO without it, and
// RecuperarXml hands the nfeProc out once it is stored.
TEST_F(legado_desfechos_e2e, autorizacao_assincrona_responde_o_nfeproc_que_a_resolucao_grava) {
  struct caso {
    std::chrono::milliseconds trava;
    bool com_xml;
  };
  for (const caso c : {caso{1500ms, true}, caso{6000ms, false}}) {
    SCOPED_TRACE(c.trava.count());
    const std::uint32_t n = numero();
    const std::string k = chave(modelo::nfe, n).to_string();
    sefaz::cenario assincrono;
    assincrono.t = t::assincrono;
    assincrono.consultas_em_processamento = 1000000;
    sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, assincrono);
    auto autorizacao = em_paralelo(&NFe::Autorizar, pedidos::pedido_autorizar_legado(modelo::nfe, n));
    ASSERT_TRUE(esperar([&] { return situacao_de(n) == situacao::recebido; })) << servidor_->err();

    auto trava = m.base_xml().connect();
    test::execute(trava.get(), "START TRANSACTION");
    test::execute(trava.get(), "SELECT chave FROM doce_xml WHERE chave = '" + k + "' FOR UPDATE");
    auto resolucao = em_paralelo(&NFe::Resolver, pedido_resolver(k));
    const bool autorizado = esperar([&] { return situacao_de(n) == situacao::autorizado; });
    // The polling reads the row once a second: it meets the stored outcome
    // while its XML is still held.
    if (autorizado) std::this_thread::sleep_for(c.trava);
    test::execute(trava.get(), "ROLLBACK");
    ASSERT_TRUE(autorizado) << servidor_->err();

    const auto resolvida = resposta(resolucao);
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
    const std::string quando = na_empresa(m.sefaz().data_autorizacao(k).value_or(""));
    EXPECT_EQ(resolvida.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(std::to_string(resolvida.numero_protocolo()), protocolo);
    EXPECT_EQ(iso(resolvida.data_protocolo()), quando);
    const auto linha = consultar(k);
    EXPECT_EQ(linha.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(linha.protocolo_autorizacao(), protocolo);
    EXPECT_EQ(iso(linha.data_autorizacao()), quando);
    const std::string guardado = sem_declaracao(recuperar(k).xml_autorizacao());
    EXPECT_EQ(elemento(guardado, "nProt"), protocolo);
    if (c.com_xml) {
      const auto a = resposta(autorizacao);
      EXPECT_EQ(a.situacao_documento(), data::AUTORIZADO);
      EXPECT_EQ(a.codigo_status(), 100u);
      EXPECT_EQ(std::to_string(a.numero_protocolo_autorizacao()), protocolo);
      EXPECT_EQ(iso(a.data_autorizacao()), quando);
      const std::string& proc = a.xml_distribuicao();
      EXPECT_EQ(proc.rfind("<nfeProc", 0), 0u) << proc.substr(0, 80);
      EXPECT_EQ(proc, guardado);
    } else {
      ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
      const auto [st, a] = autorizacao.get();
      ASSERT_TRUE(st.ok()) << st.error_message();
      ASSERT_TRUE(a.has_erro()) << a.DebugString();
      EXPECT_EQ(a.erro().codigo_autorizacao(), data::FALHA_AO_LER_XML) << a.erro().DebugString();
      EXPECT_NE(a.erro().mensagem().find("ainda não foi gravado"), std::string::npos) << a.erro().DebugString();
      EXPECT_EQ(guardado.rfind("<nfeProc", 0), 0u) << guardado.substr(0, 80);
    }
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
  }
}

// A resolution reads the document in flight (its authorisation held at the
// double before it is processed) and hears that the double holds nothing
// (217), an answer held until the authorisation was answered 100 and a
// second client has cancelled the document. Its re-send finds the row
// cancelled and sends nothing: it is answered 101 with the cancellation's
// protocol and date, not the authorisation's.
TEST_F(legado_desfechos_e2e, reenvio_da_resolucao_encontra_o_documento_cancelado) {
  const std::uint32_t n = numero();
  const std::string k = chave(modelo::nfe, n).to_string();
  const auto original = sistema::reter(m.sefaz(), sefaz::servico::autorizacao, k, true);
  auto autorizacao = em_paralelo(&NFe::Autorizar, pedidos::pedido_autorizar_legado(modelo::nfe, n));
  ASSERT_TRUE(original->esperar_retidas()) << servidor_->err();
  const auto consulta_retida = sistema::reter(m.sefaz(), sefaz::servico::consulta, k, false);
  auto resolucao = em_paralelo(&NFe::Resolver, pedido_resolver(k));
  ASSERT_TRUE(consulta_retida->esperar_retidas()) << servidor_->err();

  original->abrir();
  const auto autorizada = resposta(autorizacao);
  ASSERT_EQ(autorizada.situacao_documento(), data::AUTORIZADO) << autorizada.DebugString() << servidor_->err();
  const auto cancelada = chamar(&NFe::Cancelar, pedido_cancelar(k, "Cancelamento por erro de digitacao"));
  ASSERT_EQ(cancelada.codigo_status(), 135u) << cancelada.DebugString();
  const std::string protocolo = m.sefaz().protocolo_evento(k, "110111").value_or("?");
  EXPECT_EQ(std::to_string(cancelada.numero_protocolo_cancelamento()), protocolo);

  consulta_retida->abrir();
  const auto resolvida = resposta(resolucao);
  const std::string quando = cancelamento_guardado(k, protocolo, "135");
  EXPECT_EQ(iso(cancelada.data_cancelamento()), quando);
  EXPECT_EQ(resolvida.situacao_documento(), data::CANCELADO);
  EXPECT_EQ(resolvida.codigo_status(), 101u);
  EXPECT_EQ(resolvida.motivo(), consultar(k).motivo());
  EXPECT_EQ(std::to_string(resolvida.numero_protocolo()), protocolo);
  EXPECT_EQ(iso(resolvida.data_protocolo()), quando);
  EXPECT_NE(std::to_string(resolvida.numero_protocolo()), m.sefaz().protocolo_autorizacao(k).value_or("?"));
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::consulta, {k}), 1u);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k}), 1u);
}

// Two clients cancel one authorised document. The first one's exchange is
// held at the double; the second's reaches the double after it and is
// registered out of time (155) and stored. The first is then answered by
// the double either 135 under a protocol of its own that the double keeps
// no record of (its answer raced the registration it lost to), or, held
// before it was processed, 573 (a duplicate), completed from the
// registration. Either way the row holds the second one's cancellation,
// and the first client is answered that stored cancellation whole: 155,
// its reason, protocol, date at the company's offset and XML.
TEST_F(legado_desfechos_e2e, cancelamento_vencido_por_outro_responde_o_guardado) {
  struct caso {
    const char* nome;
    bool retida_antes;
  };
  const caso casos[] = {{"respondida 135 com um protocolo que a receita nao guarda", false},
                        {"respondida 573 e completada pelo registro", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::uint32_t n = numero();
    const std::string k = chave(modelo::nfe, n).to_string();
    const auto autorizada = chamar(&NFe::Autorizar, pedidos::pedido_autorizar_legado(modelo::nfe, n));
    ASSERT_EQ(autorizada.situacao_documento(), data::AUTORIZADO) << autorizada.DebugString() << servidor_->err();

    sefaz::cenario fora;
    fora.t = t::fora_prazo;
    sistema::regra(m.sefaz(), sefaz::servico::evento, k, fora);
    sefaz::cenario primeira;
    if (!c.retida_antes) {
      primeira.t = t::rejeitar;
      primeira.codigo = 135;
      primeira.motivo = "Evento registrado e vinculado a NF-e";
      primeira.protocolo_na_recusa = true;
    }
    const auto retida = sistema::reter(m.sefaz(), sefaz::servico::evento, k, c.retida_antes, primeira);
    auto perdedora = em_paralelo(&NFe::Cancelar, pedido_cancelar(k, "Cancelamento por erro de digitacao"));
    ASSERT_TRUE(retida->esperar_retidas()) << servidor_->err();
    const auto vencedora = chamar(&NFe::Cancelar, pedido_cancelar(k, "Cancelamento pedido pelo destinatario"));
    ASSERT_EQ(vencedora.codigo_status(), 155u) << vencedora.DebugString() << servidor_->err();
    const std::string protocolo = m.sefaz().protocolo_evento(k, "110111").value_or("?");
    EXPECT_EQ(std::to_string(vencedora.numero_protocolo_cancelamento()), protocolo);

    retida->abrir();
    const auto r = resposta(perdedora);
    const std::string quando = cancelamento_guardado(k, protocolo, "155");
    EXPECT_EQ(iso(vencedora.data_cancelamento()), quando);
    EXPECT_EQ(r.codigo_status(), 155u);
    EXPECT_EQ(r.motivo(), vencedora.motivo());
    EXPECT_EQ(r.motivo(), consultar(k).motivo());
    EXPECT_EQ(std::to_string(r.numero_protocolo_cancelamento()), protocolo);
    EXPECT_EQ(iso(r.data_cancelamento()), quando);
    EXPECT_EQ(r.xml_distribuicao().rfind("<procEventoNFe", 0), 0u) << r.xml_distribuicao().substr(0, 80);
    EXPECT_EQ(elemento(r.xml_distribuicao(), "nProt", "<retEvento"), protocolo);
    EXPECT_EQ(elemento(r.xml_distribuicao(), "cStat", "<retEvento"), "155");
    EXPECT_TRUE(m.sefaz().cancelada(k));
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k}), 2u);
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
