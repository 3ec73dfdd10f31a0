// Answers of the real server's kanten front end that meet a row another
// operation stored: a resolution whose re-send finds the document cancelled,
// a cancellation that lost to another, and an XML authorisation whose
// request names another document than its XML. Each interleaving is made
// certain by the double holding an exchange; every answer is compared with
// what the double holds, the stored row and the front end's own query.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "kanten/processo/consulta/apoio.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "kanten_no_mundo.h"

namespace tovra::test::sistema {
namespace {

namespace nk = tovra::network::kanten;
namespace res = nk::response;
namespace pd = kanten::pedidos;
using kanten::resposta;
using kanten::trocar;
using kanten::consulta::como;
using velk::erp::v10::erfb::chave_acesso;
using velk::erp::v10::erfb::modelo;
using situacao = nk::data::situacao_documento;
using situacao_guardada = repository::entity::documento_eletronico::situacao;
using namespace std::chrono_literals;

constexpr std::uint16_t versao = kanten::versao_mais_nova;
constexpr const char* cancelamento_evento = "110111";

// A value an XML authorisation request gives of its document.
enum class campo { chave, serie, numero, codigo_numerico, data_emissao };

// Makes the request name another document than its XML in one value.
template <class Pedido>
void mudar(Pedido& r, campo c, const chave_acesso& outra, std::uint32_t outro) {
  switch (c) {
    case campo::chave:
      r.chave = outra;
      break;
    case campo::serie:
      r.serie = 2;
      break;
    case campo::numero:
      r.numero = outro;
      break;
    case campo::codigo_numerico:
      r.codigo_numerico = 87654321;
      break;
    case campo::data_emissao:
      r.data_emissao = QDate(2024, 5, 8);
      break;
  }
}

class kanten_desfechos_e2e : public kanten_no_mundo {
 protected:
  // A rule holding the key's next request of the service at a new gate.
  std::shared_ptr<sefaz::portao> reter(sefaz::servico servico, const std::string& k, bool antes,
                                       sefaz::cenario c = {}) {
    auto p = std::make_shared<sefaz::portao>();
    c.retencao = p;
    c.reter_antes = antes;
    regra(m.sefaz(), servico, k, c);
    return p;
  }

  // The row, the front end's query and XML retrieval, and the double hold
  // one cancellation: the double's protocol, the answer's reason and
  // registration date.
  void conferir_cancelado(const chave_acesso& k, const std::string& motivo) {
    const std::string ks = k.to_string();
    const auto protocolo = m.sefaz().protocolo_evento(ks, cancelamento_evento);
    ASSERT_TRUE(protocolo.has_value());
    EXPECT_TRUE(m.sefaz().cancelada(ks));
    const auto [data, hora] = registro_do_cancelamento(ks);
    const auto linha = m.ler(k);
    EXPECT_EQ(linha.get_situacao(), situacao_guardada::cancelado);
    EXPECT_EQ(std::to_string(linha.get_protocolo_cancelamento().value_or(0)), *protocolo);
    EXPECT_EQ(linha.get_motivo().value_or(QString()).toStdString(), motivo);
    ASSERT_TRUE(linha.get_data_cancelamento().has_value());
    EXPECT_EQ(linha.get_data_cancelamento()->date(), data);
    EXPECT_EQ(linha.get_data_cancelamento()->time(), hora);
    EXPECT_NE(m.xml_guardado("xml_resposta_cancelamento", ks).find("<nProt>" + *protocolo + "</nProt>"),
              std::string::npos);

    const auto d = kanten::consulta::documento_de(
        pedir(nk::request::consultar_documento_eletronico{pd::cnpj(empresa()), k}), versao);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->situacao, situacao::cancelado);
    EXPECT_EQ(d->protocolo_cancelamento, *protocolo);
    EXPECT_EQ(d->data_cancelamento, data);
    EXPECT_EQ(d->motivo, motivo);
    const auto xml = pedir(nk::request::recuperar_xml{pd::cnpj(empresa()), k});
    ASSERT_TRUE(xml && xml->como<99>()) << (xml ? xml->tipo : 0);
    EXPECT_EQ(xml->como<99>()->situacao, situacao::cancelado);
  }

  // A cancellation's answer: the stored cancellation's status, reason,
  // protocol and date.
  void conferir_resposta_cancelamento(const std::optional<resposta>& r, const std::string& k, int status,
                                      const std::string& motivo) {
    const auto* dados = como<res::cancelar_dados>(r);
    ASSERT_NE(dados, nullptr) << (r ? r->tipo : 0) << servidor_->err();
    EXPECT_EQ(r->tipo, 23);
    EXPECT_EQ(dados->codigo_status, status);
    EXPECT_EQ(dados->motivo, motivo);
    EXPECT_EQ(dados->protocolo, m.sefaz().protocolo_evento(k, cancelamento_evento).value_or("?"));
    EXPECT_EQ(std::make_pair(dados->data_autorizacao, dados->hora_autorizacao), registro_do_cancelamento(k));
  }
};

// An authorisation is held at the double before it is processed; a
// resolution reads the document in flight and asks the double, which holds
// nothing of it (217) and holds that answer. Meanwhile the authorisation is
// answered and the document cancelled through another connection. The
// resolution's re-send then finds the row cancelled: it sends nothing and
// answers the cancellation, 101 with the cancellation's protocol and date
// on the company's wall-clock, not the authorisation's.
TEST_F(kanten_desfechos_e2e, reenvio_da_resolucao_que_encontra_o_documento_cancelado_responde_o_cancelamento) {
  const auto n = kanten::proximo_numero();
  const auto k = pd::chave(empresa(), modelo::nfe, n);
  const std::string ks = k.to_string();
  const auto autorizacao_retida = reter(sefaz::servico::autorizacao, ks, true);
  const auto consulta_retida = reter(sefaz::servico::consulta, ks, false);

  auto autorizacao = em_paralelo(pd::autorizar_nfe(empresa(), n));
  ASSERT_TRUE(autorizacao_retida->esperar_retidas()) << servidor_->err();
  ASSERT_FALSE(m.sefaz().protocolo_autorizacao(ks).has_value());
  auto resolucao = em_paralelo(nk::request::resolver_documento_eletronico{pd::cnpj(empresa()), k});
  ASSERT_TRUE(consulta_retida->esperar_retidas()) << servidor_->err();

  autorizacao_retida->abrir();
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  const auto autorizada = autorizacao.get();
  ASSERT_TRUE(autorizada && autorizada->como<58>()) << (autorizada ? autorizada->tipo : 0) << servidor_->err();
  EXPECT_EQ(autorizada->como<58>()->codigo_status, 100);
  const std::string protocolo_autorizacao = m.sefaz().protocolo_autorizacao(ks).value_or("?");
  EXPECT_EQ(autorizada->como<58>()->protocolo, protocolo_autorizacao);

  // The cancellation registered on a later second than the authorisation,
  // so that their dates tell them apart.
  std::this_thread::sleep_for(1100ms);
  const std::string motivo = "Evento registrado e vinculado a NF-e";
  conferir_resposta_cancelamento(pedir(pd::cancelar(empresa(), k)), ks, 135, motivo);
  consulta_retida->abrir();
  ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
  const auto resolvida = resolucao.get();

  const auto* dados = como<res::resolver_documento_eletronico_dados>(resolvida);
  ASSERT_NE(dados, nullptr) << (resolvida ? resolvida->tipo : 0) << servidor_->err();
  EXPECT_EQ(resolvida->tipo, 22);
  EXPECT_EQ(dados->chave_acesso, k);
  EXPECT_EQ(dados->situacao, situacao::cancelado);
  EXPECT_EQ(dados->codigo_status, 101);
  EXPECT_EQ(dados->motivo, motivo);
  EXPECT_EQ(dados->protocolo, m.sefaz().protocolo_evento(ks, cancelamento_evento).value_or("?"));
  EXPECT_NE(dados->protocolo, protocolo_autorizacao);
  EXPECT_EQ(std::make_pair(dados->data_autorizacao, dados->hora_autorizacao), registro_do_cancelamento(ks));
  EXPECT_NE(std::make_pair(dados->data_autorizacao, dados->hora_autorizacao),
            std::make_pair(autorizada->como<58>()->data_autorizacao, autorizada->como<58>()->hora_autorizacao));
  // Sent once, consulted once while the double held nothing of it.
  EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::autorizacao, {ks}), 1u);
  EXPECT_EQ(respondidas(sefaz::servico::consulta, ks), std::vector<int>{217});
  EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::evento, {ks}), 1u);
  conferir_cancelado(k, motivo);
}

// Two connections cancel one document, one exchange held at the double:
// either the held one was registered first (out of time, 155) and the other
// meets a duplicate, or the held one is processed only after the other was
// registered (155) and stored, and itself meets a duplicate. Both are
// answered with the stored cancellation's status, reason, protocol and
// date, the ones the front end's query and the double then show.
TEST_F(kanten_desfechos_e2e, cancelamento_vencido_por_outro_responde_o_cancelamento_guardado) {
  struct caso {
    const char* nome;
    bool reter_antes;
  };
  const caso casos[] = {{"retido depois de registrado", false}, {"retido antes de processado", true}};
  const std::string motivo = "Cancelamento homologado fora de prazo";
  auto c = conectar();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto n = kanten::proximo_numero();
    const auto k = pd::chave(empresa(), modelo::nfe, n);
    const std::string ks = k.to_string();
    const auto autorizada = trocar(c, pd::autorizar_nfe(empresa(), n), versao);
    ASSERT_TRUE(autorizada && autorizada->como<58>()) << (autorizada ? autorizada->tipo : 0) << servidor_->err();
    ASSERT_EQ(autorizada->como<58>()->codigo_status, 100);

    // The registered cancellation is the out-of-time one, whichever comes first.
    sefaz::cenario fora_prazo;
    fora_prazo.t = sefaz::cenario::tipo::fora_prazo;
    if (caso.reter_antes) regra(m.sefaz(), sefaz::servico::evento, ks, fora_prazo);
    const auto retida =
        reter(sefaz::servico::evento, ks, caso.reter_antes, caso.reter_antes ? sefaz::cenario{} : fora_prazo);
    auto primeira = em_paralelo(pd::cancelar(empresa(), k));
    ASSERT_TRUE(retida->esperar_retidas()) << servidor_->err();
    EXPECT_EQ(m.sefaz().cancelada(ks), !caso.reter_antes);
    const auto segunda = trocar(c, pd::cancelar(empresa(), k), versao, 60000ms);
    retida->abrir();
    ASSERT_EQ(primeira.wait_for(60s), std::future_status::ready);
    const auto respondida = primeira.get();

    conferir_resposta_cancelamento(segunda, ks, 155, motivo);
    conferir_resposta_cancelamento(respondida, ks, 155, motivo);
    // The duplicate's cancellation was asked of the double once.
    EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::evento, {ks}), 2u);
    EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::consulta, {ks}), 1u);
    conferir_cancelado(k, motivo);
  }
}

// An XML authorisation whose key, series, number, numeric code or emission
// date differ from its XML's is refused with the field named, before
// anything is registered: no row under either key, nothing sent to the
// double. The same request with the XML's values is then authorised once.
TEST_F(kanten_desfechos_e2e, autorizacao_xml_com_dados_diferentes_do_xml_recusada_sem_nada_guardar) {
  struct caso {
    const char* nome;
    campo mudado;
    const char* texto;
  };
  const caso casos[] = {
      {"chave", campo::chave, "A chave de acesso da requisição difere da chave de acesso do XML"},
      {"série", campo::serie, "A série da requisição difere da série do XML"},
      {"número", campo::numero, "O número da requisição difere do número do XML"},
      {"código numérico", campo::codigo_numerico, "O código numérico da requisição difere do código numérico do XML"},
      {"data de emissão", campo::data_emissao, "A data de emissão da requisição difere da data de emissão do XML"},
  };
  auto linhas = [this](const chave_acesso& k) {
    return m
        .consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                       .arg(QString::fromStdString(k.to_string())))
        .toInt();
  };
  auto c = conectar();
  for (const auto mod : {modelo::nfe, modelo::nfce}) {
    const auto n = kanten::proximo_numero();
    const auto outro = kanten::proximo_numero();
    const auto k = pd::chave(empresa(), mod, n);
    const auto pedido = [&] {
      return mod == modelo::nfe ? pd::autorizar_xml_nfe(empresa(), n) : pd::autorizar_xml_nfce(empresa(), n);
    };
    const auto outra = pd::chave(empresa(), mod, outro);
    for (const auto& caso : casos) {
      SCOPED_TRACE(std::string(caso.nome) + (mod == modelo::nfe ? " NF-e" : " NFC-e"));
      auto mensagem = pedido();
      if (auto* a = velk::core::v6::get_if<nk::request::autorizacao_xml_nfe>(&mensagem))
        mudar(*a, caso.mudado, outra, outro);
      else if (auto* b = velk::core::v6::get_if<nk::request::autorizacao_xml_nfce>(&mensagem))
        mudar(*b, caso.mudado, outra, outro);
      const auto r = trocar(c, mensagem, versao, 60000ms);
      kanten::consulta::esperar_lista(r, caso.texto, {caso.texto});
      for (const auto& chave : {k, outra}) {
        EXPECT_EQ(linhas(chave), 0) << chave.to_string();
        EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::autorizacao, {chave.to_string()}), 0u) << chave.to_string();
        const auto d = kanten::consulta::documento_de(
            trocar(c, nk::request::consultar_documento_eletronico{pd::cnpj(empresa()), chave}, versao), versao);
        EXPECT_FALSE(d.has_value()) << chave.to_string();
      }
    }
    const auto r = trocar(c, pedido(), versao, 60000ms);
    ASSERT_TRUE(r.has_value());
    // The NF-e's answer (type 24) or the NFC-e's (type 21).
    auto conferir = [&](const auto* dados) {
      ASSERT_NE(dados, nullptr) << r->tipo << servidor_->err();
      EXPECT_EQ(dados->codigo_status, 100);
      EXPECT_EQ(dados->chave_acesso, k);
      EXPECT_EQ(dados->protocolo, m.sefaz().protocolo_autorizacao(k.to_string()).value_or("?"));
    };
    if (mod == modelo::nfe)
      conferir(r->como<58>());
    else
      conferir(r->como<56>());
    EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k.to_string()}), 1u);
    EXPECT_EQ(m.ler(k).get_situacao(), situacao_guardada::autorizado);
    EXPECT_EQ(linhas(outra), 0);
  }
}

}  // namespace
}  // namespace tovra::test::sistema
