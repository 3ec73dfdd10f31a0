// Documents issued in contingency, through the real server's kanten front
// end: an FS-DA NF-e is kept pending and an off-line NFC-e is sent at once;
// kanten's resolution consults the authority and sends a pending document
// once from its stored request, however many resolutions run; a paralysed
// service leaves a document in doubt with the company in standby, never
// rejected, until a resolution after the standby sends it again; a
// cancellation of a document not yet at the authority is refused or kept
// queued until the resolution had it authorised. Each interleaving is made
// certain by gates of the double, and every answer is compared with what
// the double holds and what is stored.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "kanten/processo/consulta/apoio.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "kanten_no_mundo.h"
#include "servidor_tovra.h"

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

// A document issued in contingency: FS-DA (tpEmis 5) for an NF-e, off-line
// (tpEmis 9) for an NFC-e.
struct contingencia {
  modelo modelo_;
  std::uint32_t numero;

  int tipo_emissao() const { return modelo_ == modelo::nfe ? 5 : 9; }
  nfe::opcoes opcoes(const std::string& empresa) const {
    auto o = pd::opcoes(empresa, modelo_, numero);
    o.tipo_emissao = tipo_emissao();
    return o;
  }
  chave_acesso chave(const std::string& empresa) const { return nfe::chave(opcoes(empresa)); }

  // The XML authorisation as the clients send it, its XML the document as
  // issued in contingency.
  nk::message pedido(const std::string& empresa) const {
    const auto o = opcoes(empresa);
    const auto k = nfe::chave(o);
    const auto documento = nfe::documento(o);
    velk::core::v6::result::stack s;
    if (modelo_ == modelo::nfe) {
      auto m = pd::autorizar_xml_nfe(empresa, numero);
      auto& r = std::get<9>(m.base());
      const auto bytes = velk::xml::v6::document(documento).save(s);
      r.xml.assign(bytes.data(), bytes.data() + bytes.size());
      r.chave = k;
      return m;
    }
    auto m = pd::autorizar_xml_nfce(empresa, numero);
    auto& r = std::get<7>(m.base());
    const auto bytes = velk::xml::v6::document(*documento.find_child("infNFe")).save(s);
    r.xml.assign(bytes.data(), bytes.data() + bytes.size());
    r.chave = k;
    // The off-line form of version 2: the day of emission and the total
    // of the document; the double checks its form only, not its digests.
    const std::string texto(bytes.data(), bytes.data() + bytes.size());
    const auto inicio = texto.find("<vNF>") + 5;
    const std::string total = texto.substr(inicio, texto.find("</vNF>") - inicio);
    r.qrcode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + k.to_string() + "|2|2|07|" + total + "|" +
               std::string(56, 'a') + "|1|0123456789abcdef0123456789abcdef01234567";
    return m;
  }
};

// What an authorisation (types 24 and 21) or a resolution (type 22)
// answered, read from the body's bytes as a client reads them: a document
// not yet judged is answered with a null date and time, which the codec
// does not read back.
struct desfecho {
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  situacao situacao_ = situacao::registrado;
};

std::optional<desfecho> desfecho_de(const std::optional<resposta>& r) {
  if (!r || (r->tipo != 21 && r->tipo != 22 && r->tipo != 24)) return std::nullopt;
  const std::string& b = r->corpo;
  std::size_t i = 0;
  bool ok = true;
  auto inteiro = [&](std::size_t n) {
    std::uint32_t v = 0;
    if (i + n > b.size()) ok = false;
    for (std::size_t k = 0; ok && k < n; ++k) v = (v << 8) | static_cast<unsigned char>(b[i + k]);
    i += n;
    return v;
  };
  auto texto = [&] {
    const std::uint32_t n = inteiro(4);
    if (!ok || i + n > b.size()) {
      ok = false;
      return std::string();
    }
    i += n;
    return b.substr(i - n, n);
  };
  desfecho d;
  inteiro(4);  // internal code
  texto();     // key
  d.codigo_status = static_cast<std::uint16_t>(inteiro(2));
  d.motivo = texto();
  d.protocolo = texto();
  inteiro(4);  // date
  inteiro(3);  // time
  // The situation's byte on the wire, by situation.
  static constexpr int bytes_situacao[] = {1, 2, 3, 4, 5, 6, 7, 8, 13};
  const int byte = static_cast<int>(inteiro(1));
  const auto* achado = std::find(std::begin(bytes_situacao), std::end(bytes_situacao), byte);
  if (!ok || achado == std::end(bytes_situacao)) return std::nullopt;
  d.situacao_ = static_cast<situacao>(achado - std::begin(bytes_situacao));
  return d;
}

class kanten_contingencia_e2e : public kanten_no_mundo {
 protected:
  void SetUp() override {
    m.executar("DELETE FROM standby");
    kanten_no_mundo::SetUp();
  }
  void TearDown() override {
    parar_canc();
    kanten_no_mundo::TearDown();
    m.executar("DELETE FROM standby");
  }

  nk::message resolver(const chave_acesso& k) const {
    return nk::request::resolver_documento_eletronico{pd::cnpj(empresa()), k};
  }

  int rejeicoes(const std::string& k) {
    return m
        .consultar(QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso = '%1'")
                       .arg(QString::fromStdString(k)))
        .toInt();
  }
  // Every stored interval of the company moved back, as if that much time passed.
  void passar(std::chrono::seconds tempo) {
    m.executar("UPDATE standby SET data_inicio = data_inicio - INTERVAL " + std::to_string(tempo.count()) +
               " SECOND, data_fim = data_fim - INTERVAL " + std::to_string(tempo.count()) +
               " SECOND WHERE idempresa = " + std::to_string(m.empresa().get_id()));
  }

  // The row, kanten's query and its XML retrieval hold the double's
  // authorisation of the document as issued in contingency.
  void conferir_autorizado(const contingencia& d) {
    const auto k = d.chave(empresa());
    const std::string ks = k.to_string();
    const auto protocolo = m.sefaz().protocolo_autorizacao(ks);
    ASSERT_TRUE(protocolo.has_value());
    const auto linha = m.ler(k);
    EXPECT_EQ(linha.get_situacao(), situacao_guardada::autorizado);
    EXPECT_EQ(std::to_string(linha.get_protocolo_autorizacao().value_or(0)), *protocolo);
    const auto consultado = kanten::consulta::documento_de(
        pedir(nk::request::consultar_documento_eletronico{pd::cnpj(empresa()), k}), versao);
    ASSERT_TRUE(consultado.has_value());
    EXPECT_EQ(consultado->situacao, situacao::autorizado);
    EXPECT_EQ(consultado->protocolo_autorizacao, *protocolo);
    const auto xml = pedir(nk::request::recuperar_xml{pd::cnpj(empresa()), k});
    ASSERT_TRUE(xml && xml->como<99>()) << (xml ? xml->tipo : 0);
    EXPECT_EQ(xml->como<99>()->situacao, situacao::autorizado);
    const std::string texto(xml->como<99>()->xml.begin(), xml->como<99>()->xml.end());
    EXPECT_NE(texto.find("<tpEmis>" + std::to_string(d.tipo_emissao()) + "</tpEmis>"), std::string::npos) << texto;
    EXPECT_NE(texto.find("<nProt>" + *protocolo + "</nProt>"), std::string::npos) << texto;
    EXPECT_EQ(rejeicoes(ks), 0);
  }

  // Two resolutions of the document at once, both having read it in doubt:
  // the double holds each consultation with its answer built (it holds
  // nothing of the document) until both came. One send is authorised; the
  // resolution that did not send answers the row as it found it.
  void duas_resolucoes(const chave_acesso& k) {
    const std::string ks = k.to_string();
    auto consultas = std::make_shared<sefaz::portao>();
    sefaz::cenario retido;
    retido.retencao = consultas;
    retido.reter_antes = false;
    regra(m.sefaz(), sefaz::servico::consulta, ks, retido, 2);
    auto primeira = em_paralelo(resolver(k));
    auto segunda = em_paralelo(resolver(k));
    ASSERT_TRUE(consultas->esperar_retidas(2)) << servidor_->err();
    consultas->abrir();
    ASSERT_EQ(primeira.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(segunda.wait_for(60s), std::future_status::ready);
    const std::string protocolo = m.sefaz().protocolo_autorizacao(ks).value_or("?");
    int autorizadas = 0;
    for (const auto& r : {primeira.get(), segunda.get()}) {
      const auto resolvida = desfecho_de(r);
      ASSERT_TRUE(resolvida.has_value()) << (r ? r->tipo : 0) << servidor_->err();
      if (resolvida->situacao_ == situacao::autorizado) {
        ++autorizadas;
        EXPECT_EQ(resolvida->codigo_status, 100);
        EXPECT_EQ(resolvida->protocolo, protocolo);
      } else {
        EXPECT_EQ(resolvida->situacao_, situacao::enviado);
      }
    }
    EXPECT_GE(autorizadas, 1);
  }

  // The cancellation daemon, passing every 300 ms.
  void iniciar_canc() { canc_ = iniciar_tovra_canc(300ms); }
  void parar_canc() {
    if (!canc_) return;
    canc_->send_signal(SIGTERM);
    const auto r = canc_->wait(20s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    canc_.reset();
    m.executar("DELETE FROM pedido_cancelamento");
  }
  // The daemon's output holds the text, or will within the limit.
  bool canc_escreveu(const std::string& texto, std::chrono::seconds limite = 30s) {
    return esperar([&] { return canc_->err_so_far().find(texto) != std::string::npos || !canc_->running(); }, limite) &&
           canc_->err_so_far().find(texto) != std::string::npos;
  }

  std::unique_ptr<background_process> canc_;
};

// A document in contingency authorised through kanten by XML: the FS-DA
// NF-e is answered pending and nothing goes to the double; the off-line
// NFC-e is sent at once. Two resolutions of the pending NF-e that both read
// it pending (their consultations held at the double, which holds nothing
// of it) send it once; the one that lost answers what is stored. kanten's
// reads then give the double's protocol and the document's tpEmis.
TEST_F(kanten_contingencia_e2e, documento_em_contingencia_autorizado_e_enviado_uma_vez) {
  // FS-DA: kept pending, sent by the resolution.
  {
    SCOPED_TRACE("FS-DA");
    const contingencia d{modelo::nfe, kanten::proximo_numero()};
    const auto k = d.chave(empresa());
    const std::string ks = k.to_string();
    const auto r = pedir(d.pedido(empresa()));
    const auto autorizada = desfecho_de(r);
    ASSERT_TRUE(autorizada.has_value()) << (r ? r->tipo : 0) << servidor_->err();
    EXPECT_EQ(autorizada->situacao_, situacao::pendente);
    EXPECT_EQ(autorizada->protocolo, "");
    EXPECT_TRUE(respondidas(sefaz::servico::autorizacao, ks).empty());
    EXPECT_EQ(m.ler(k).get_situacao(), situacao_guardada::pendente);

    duas_resolucoes(k);
    const std::string protocolo = m.sefaz().protocolo_autorizacao(ks).value_or("?");
    EXPECT_EQ(respondidas(sefaz::servico::consulta, ks), (std::vector<int>{217, 217}));
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), std::vector<int>{104});
    conferir_autorizado(d);
    // Resolved again, the stored outcome is answered and nothing is sent.
    const auto de_novo = desfecho_de(pedir(resolver(k)));
    ASSERT_TRUE(de_novo.has_value());
    EXPECT_EQ(de_novo->situacao_, situacao::autorizado);
    EXPECT_EQ(de_novo->protocolo, protocolo);
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), std::vector<int>{104});
  }
  // Off-line NFC-e: sent with its authorisation.
  {
    SCOPED_TRACE("NFC-e off-line");
    const contingencia d{modelo::nfce, kanten::proximo_numero()};
    const std::string ks = d.chave(empresa()).to_string();
    const auto r = pedir(d.pedido(empresa()));
    const auto autorizada = desfecho_de(r);
    ASSERT_TRUE(autorizada.has_value()) << (r ? r->tipo : 0) << servidor_->err();
    EXPECT_EQ(autorizada->situacao_, situacao::autorizado);
    EXPECT_EQ(autorizada->codigo_status, 100);
    EXPECT_EQ(autorizada->protocolo, m.sefaz().protocolo_autorizacao(ks).value_or("?"));
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), std::vector<int>{104});
    conferir_autorizado(d);
  }
}

// A paralysed service (108) at a contingency document's first send, the
// resolution's for the FS-DA NF-e, the authorisation's own for the off-line
// NFC-e: the document stays in doubt (pending, sent) with no rejection and
// the company in standby; a resolution during the standby sends nothing;
// once it ended two resolutions at once consult, find nothing held, and
// send it again once, and it is authorised.
TEST_F(kanten_contingencia_e2e, servico_paralisado_deixa_o_documento_em_duvida_ate_o_fim_do_standby) {
  struct caso {
    const char* nome;
    modelo modelo_;
    situacao_guardada em_duvida;
    // The double's answers to the consultations, one per resolution: the
    // failed one of the FS-DA, the one in the standby, the last two.
    std::vector<int> consultas;
  };
  const caso casos[] = {
      {"FS-DA", modelo::nfe, situacao_guardada::pendente, {217, 217, 217, 217}},
      {"NFC-e off-line", modelo::nfce, situacao_guardada::enviado, {217, 217, 217}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    m.executar("DELETE FROM standby");
    const contingencia d{c.modelo_, kanten::proximo_numero()};
    const auto k = d.chave(empresa());
    const std::string ks = k.to_string();
    sefaz::cenario paralisado;
    paralisado.t = sefaz::cenario::tipo::paralisado;
    paralisado.codigo = 108;
    regra(m.sefaz(), sefaz::servico::autorizacao, ks, paralisado);

    // The refusal is told with the authority's status and reason: as the
    // resolution's error list, in the authorisation's own answer.
    const auto autorizacao = pedir(d.pedido(empresa()));
    if (c.modelo_ == modelo::nfe) {
      const auto pendente = desfecho_de(autorizacao);
      ASSERT_TRUE(pendente.has_value()) << servidor_->err();
      EXPECT_EQ(pendente->situacao_, situacao::pendente);
      const auto falhou = pedir(resolver(k));
      kanten::consulta::esperar_lista(
          falhou, "108 - Serviço Paralisado Momentaneamente (curto prazo)",
          {"A receita completou a operação mas o código status retornado indica que ocorreu um erro"});
    } else {
      const auto em_duvida = desfecho_de(autorizacao);
      ASSERT_TRUE(em_duvida.has_value()) << (autorizacao ? autorizacao->tipo : 0) << servidor_->err();
      EXPECT_EQ(em_duvida->codigo_status, 108);
      EXPECT_EQ(em_duvida->motivo, "Serviço Paralisado Momentaneamente (curto prazo)");
      EXPECT_EQ(em_duvida->situacao_, situacao::enviado);
      EXPECT_EQ(em_duvida->protocolo, "");
    }
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), std::vector<int>{108});
    EXPECT_EQ(m.ler(k).get_situacao(), c.em_duvida);
    EXPECT_EQ(rejeicoes(ks), 0);

    // The company is in standby: while it lasts nothing is sent and
    // nothing changes.
    kanten::consulta::esperar_lista(pedir(resolver(k)), "Servidor em standby", {"Servidor em standby"});
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), std::vector<int>{108});
    EXPECT_EQ(m.ler(k).get_situacao(), c.em_duvida);

    // Once it ended, two resolutions at once that both hear the double holds
    // nothing send it once.
    passar(11min);
    duas_resolucoes(k);
    EXPECT_EQ(respondidas(sefaz::servico::consulta, ks), c.consultas);
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), (std::vector<int>{108, 104}));
    conferir_autorizado(d);
  }
}

// The cancellation of an FS-DA document not yet at the authority, which
// would refuse it (the document does not exist there): while the document
// is pending, and while the resolution's send is held at the double, a
// direct cancellation is refused naming the situation and a queued one is
// kept waiting by tovra-canc; nothing reaches the double's event service.
// Once the resolution had it authorised, the cancellation is registered
// (135) and stored.
TEST_F(kanten_contingencia_e2e, cancelamento_de_documento_pendente_espera_a_autorizacao) {
  const std::string recusa = "A situação atual do documento não é permitida para a realização desta operação";
  const std::string motivo = "Evento registrado e vinculado a NF-e";
  iniciar_canc();
  ASSERT_TRUE(canc_escreveu("TovraCanc iniciado com sucesso")) << canc_->err_so_far();
  for (const bool fila : {false, true}) {
    SCOPED_TRACE(fila ? "pedido de cancelamento" : "cancelamento direto");
    const contingencia d{modelo::nfe, kanten::proximo_numero()};
    const auto k = d.chave(empresa());
    const std::string ks = k.to_string();
    const auto pendente = desfecho_de(pedir(d.pedido(empresa())));
    ASSERT_TRUE(pendente.has_value()) << servidor_->err();
    ASSERT_EQ(pendente->situacao_, situacao::pendente);

    // Refused or kept while the row is pending, then while it is sent and
    // its send held at the double before it is processed.
    const auto envio = reter(m.sefaz(), sefaz::servico::autorizacao, ks, true);
    std::future<std::optional<resposta>> resolucao;
    for (const auto em : {situacao_guardada::pendente, situacao_guardada::enviado}) {
      if (em == situacao_guardada::enviado) {
        resolucao = em_paralelo(resolver(k));
        ASSERT_TRUE(envio->esperar_retidas()) << servidor_->err();
      }
      ASSERT_EQ(m.ler(k).get_situacao(), em);
      if (!fila) {
        kanten::consulta::esperar_lista(pedir(pd::cancelar(empresa(), k)), recusa, {recusa});
      } else {
        const auto pedido =
            pedir(nk::request::pedido_cancelamento{pd::cnpj(empresa()), k, "Cancelamento por erro de digitacao", {}});
        const auto* dados = como<res::pedido_cancelamento_dados>(pedido);
        ASSERT_NE(dados, nullptr) << (pedido ? pedido->tipo : 0) << servidor_->err();
        EXPECT_FALSE(dados->data_resposta.has_value());
        ASSERT_TRUE(canc_escreveu("Pedido de cancelamento da nota " + ks +
                                  " aguardando: autorização da nota em andamento (situação " +
                                  repository::entity::documento_eletronico::texto_situacao(em) + ")"))
            << canc_->err_so_far();
      }
      EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::evento, {ks}), 0u);
      EXPECT_FALSE(m.sefaz().cancelada(ks));
      EXPECT_EQ(m.ler(k).get_situacao(), em);
      EXPECT_EQ(m.xml_guardado("xml_envio_cancelamento", ks), "");
    }

    envio->abrir();
    ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
    const auto resolvida = desfecho_de(resolucao.get());
    ASSERT_TRUE(resolvida.has_value()) << servidor_->err();
    EXPECT_EQ(resolvida->situacao_, situacao::autorizado);
    EXPECT_EQ(respondidas(sefaz::servico::autorizacao, ks), std::vector<int>{104});

    if (!fila) {
      const auto r = pedir(pd::cancelar(empresa(), k));
      const auto* dados = como<res::cancelar_dados>(r);
      ASSERT_NE(dados, nullptr) << (r ? r->tipo : 0) << servidor_->err();
      EXPECT_EQ(dados->codigo_status, 135);
      EXPECT_EQ(dados->motivo, motivo);
      EXPECT_EQ(dados->protocolo, m.sefaz().protocolo_evento(ks, cancelamento_evento).value_or("?"));
      EXPECT_EQ(std::make_pair(dados->data_autorizacao, dados->hora_autorizacao), registro_do_cancelamento(ks));
    } else {
      ASSERT_TRUE(canc_escreveu("Pedido de cancelamento da nota " + ks + " encerrado: nota cancelada"))
          << canc_->err_so_far();
    }
    // Registered once, after the authorisation, and stored.
    EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::evento, {ks}), 1u);
    EXPECT_TRUE(m.sefaz().cancelada(ks));
    const auto protocolo = m.sefaz().protocolo_evento(ks, cancelamento_evento);
    ASSERT_TRUE(protocolo.has_value());
    // Its registration date on the company's wall-clock, whatever the host's zone.
    const auto [data, hora] = registro_do_cancelamento(ks);
    const auto linha = m.ler(k);
    EXPECT_EQ(linha.get_situacao(), situacao_guardada::cancelado);
    EXPECT_EQ(std::to_string(linha.get_protocolo_cancelamento().value_or(0)), *protocolo);
    ASSERT_TRUE(linha.get_data_cancelamento().has_value());
    EXPECT_EQ(linha.get_data_cancelamento()->date(), data);
    EXPECT_EQ(linha.get_data_cancelamento()->time(), hora);
    EXPECT_EQ(std::to_string(linha.get_protocolo_autorizacao().value_or(0)),
              m.sefaz().protocolo_autorizacao(ks).value_or("?"));
    const auto consultado = kanten::consulta::documento_de(
        pedir(nk::request::consultar_documento_eletronico{pd::cnpj(empresa()), k}), versao);
    ASSERT_TRUE(consultado.has_value());
    EXPECT_EQ(consultado->situacao, situacao::cancelado);
    EXPECT_EQ(consultado->protocolo_cancelamento, *protocolo);
    EXPECT_EQ(consultado->data_cancelamento, data);
    EXPECT_EQ(rejeicoes(ks), 0);
  }
}

}  // namespace
}  // namespace tovra::test::sistema
