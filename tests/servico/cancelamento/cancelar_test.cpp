#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "app/util/data_hora.h"
#include "comum.h"
#include "configuration/arquivo.h"
#include "db/connections.h"
#include "mundo.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "servico/impressao/impressao.h"
#include "servico/par_xml.h"
#include "servico/reserva_envio.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::cancelamento {
namespace {

namespace entity = repository::entity;
using velk::core::v6::result::stack;
using velk::erp::v10::erfb::modelo;
using situacao = entity::documento_eletronico::situacao;

void carregar_prazo(std::int64_t minutos) {
  gravar_prazo(minutos);
  carregar_arquivo_prazo();
}

class cancelar_test : public testing::Test {
 protected:
  // A gate of the double holding the key's next event before it is processed.
  std::shared_ptr<sefaz::portao> reter_evento(const velk::erp::v10::erfb::chave_acesso& k) {
    auto portao = std::make_shared<sefaz::portao>();
    sefaz::regra retida;
    retida.servico = sefaz::servico::evento;
    retida.chave = k.to_string();
    retida.acao.retencao = portao;
    m.sefaz().adicionar_regra(retida);
    return portao;
  }
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
    m.executar("DELETE FROM email");
    carregar_prazo(0);
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, log_stack);
    velk::log::v6::capturing::clear();
  }
  void TearDown() override {
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, log_stack);
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  // Whether a line of "tovra.servico.cancelar" holds the text.
  static bool linha(const std::string& texto) {
    for (const auto& r : velk::log::v6::capturing::get_records())
      if (r.category_name == "tovra.servico.cancelar" && r.message.find(texto) != std::string::npos) return true;
    return false;
  }

  stack log_stack;

  app::servico::requisicao::cancelar pedido(const velk::erp::v10::erfb::chave_acesso& k) {
    return {k, "Cancelamento por erro de digitacao", m.cnpj, {}};
  }

  void enfileirar_email(const velk::erp::v10::erfb::chave_acesso& k) {
    m.executar(
        "INSERT INTO email (idempresa, chave, destinatario, anexodanfe, prioridade, enviado, tipo_documento) "
        "VALUES (" +
        std::to_string(m.empresa().get_id()) + ", '" + k.to_string() + "', 'compras@cliente.com.br', 1, 0, 1, 1)");
  }

  QVariant coluna_xml(const velk::erp::v10::erfb::chave_acesso& k, const char* coluna) {
    return m.consultar_xml(QStringLiteral("SELECT %1 FROM doce_xml WHERE chave = '%2'")
                               .arg(QString::fromUtf8(coluna), QString::fromStdString(k.to_string())));
  }

  bool arquivo_log(const velk::erp::v10::erfb::chave_acesso& k) {
    return std::filesystem::exists(diretorio_xmllog() / ("canc" + k.to_string() + ".xml"));
  }

  mundo& m = mundo::obter();
};

// Every outcome of an exchange with the tax authority, for an NF-e
// authorised there with a queued e-mail already sent.
TEST_F(cancelar_test, desfechos_da_troca_com_a_receita) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    sefaz::cenario cenario;
    const char* topo;        // category of the stack's top item, "" for a clean stack
    int codigo;              // its code
    int codigo_status;       // of the answer
    bool cancelado;          // stored situation and protocol
    bool resposta_guardada;  // xml_resposta_cancelamento
    bool email_pendente;     // the e-mail row handed out again
    int falhas;              // document failures counted under the status
    bool arquivo;            // "canc<key>.xml" in the XML log
    const char* linha;       // the start of the line that tells the outcome
  };
  using t = sefaz::cenario::tipo;
  const caso casos[] = {
      {"registrado 135",
       801,
       {t::normal},
       "",
       0,
       135,
       true,
       true,
       true,
       0,
       false,
       "Cancelamento concluído com sucesso, nota 3524051122233300018155001000000801"},
      {"fora de prazo 155",
       802,
       {t::fora_prazo},
       "",
       0,
       155,
       true,
       true,
       true,
       0,
       false,
       "Cancelamento concluído com sucesso"},
      {"101 sem protocolo",
       803,
       {t::rejeitar, 101, "Cancelamento de NF-e homologado"},
       "",
       0,
       101,
       false,
       true,
       false,
       0,
       false,
       "Cancelamento concluído com sucesso"},
      {"rejeicao 501",
       804,
       {t::rejeitar, 501, "Rejeição: Prazo de cancelamento superior ao previsto na Legislação"},
       servico_geral,
       10,
       501,
       false,
       true,
       false,
       1,
       false,
       "O serviço foi finalizado com erros"},
      {"evento paralisado 109 nao conta",
       805,
       {t::rejeitar, 109, "Rejeição: Serviço Paralisado sem Previsão"},
       servico_geral,
       10,
       109,
       false,
       true,
       false,
       0,
       false,
       "O serviço foi finalizado com erros"},
      // A batch refused whole answers with its own status and counts as
      // an event's refusal of the same status does.
      {"lote paralisado 108 sem eventos",
       806,
       {t::paralisado, 108},
       servico_geral,
       10,
       108,
       false,
       false,
       false,
       0,
       false,
       "O serviço foi finalizado com erros"},
      {"lote 656 sem eventos",
       810,
       {t::consumo_indevido},
       servico_geral,
       10,
       656,
       false,
       false,
       false,
       1,
       false,
       "O serviço foi finalizado com erros"},
      {"lote 215 sem eventos",
       811,
       {t::rejeitar_lote, 215, "Rejeição: Falha no schema XML"},
       servico_geral,
       10,
       215,
       false,
       false,
       false,
       1,
       false,
       "O serviço foi finalizado com erros"},
      // Answers of a batch processed whose count is not one are ignored.
      {"lote sem respostas de evento",
       812,
       {t::normal, 0, {}, std::chrono::milliseconds(0), 1, 0},
       app_geral,
       1,
       0,
       false,
       false,
       false,
       0,
       false,
       "A velkerp retornou 0 respostas de evento"},
      {"lote com duas respostas de evento",
       813,
       {t::normal, 0, {}, std::chrono::milliseconds(0), 1, 2},
       app_geral,
       1,
       0,
       false,
       false,
       false,
       0,
       false,
       "A velkerp retornou 2 respostas de evento"},
      {"conexao reiniciada",
       807,
       {t::reset},
       "velk-erp-erfb-servico",
       -1,
       0,
       false,
       false,
       false,
       0,
       true,
       "Erro ao realizar cancelamento"},
      {"http 500",
       808,
       {t::http_500},
       "velk-erp-erfb-servico",
       -1,
       0,
       false,
       false,
       false,
       0,
       true,
       "Erro ao realizar cancelamento"},
      {"xml malformado",
       809,
       {t::xml_malformado},
       "velk-erp-erfb-servico",
       -1,
       0,
       false,
       false,
       false,
       0,
       true,
       "Erro ao realizar cancelamento"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto k = chave(modelo::nfe, c.numero);
    auto documento = m.autorizar(modelo::nfe, c.numero);
    enfileirar_email(k);
    sefaz::regra r;
    r.servico = sefaz::servico::evento;
    r.chave = k.to_string();
    r.acao = c.cenario;
    m.sefaz().adicionar_regra(r);

    stack s;
    const auto resposta = app::servico::cancelar(pedido(k), s);
    if (*c.topo == '\0') {
      EXPECT_FALSE(s.failed()) << descrever(s);
    } else {
      ASSERT_TRUE(s.failed());
      if (c.codigo >= 0) {
        EXPECT_EQ(itens(s).front(), std::make_pair(std::string(c.topo), c.codigo));
      } else {
        EXPECT_EQ(itens(s).front().first, c.topo);
      }
    }
    EXPECT_EQ(resposta.codigo_status, c.codigo_status);
    const auto depois = m.ler(k);
    EXPECT_EQ(depois.get_situacao(), c.cancelado ? situacao::cancelado : situacao::autorizado);
    EXPECT_EQ(depois.get_protocolo_cancelamento().has_value(), c.cancelado);
    EXPECT_EQ(resposta.protocolo.has_value(), c.cancelado);
    if (c.cancelado) {
      EXPECT_EQ(depois.get_protocolo_cancelamento(), resposta.protocolo);
      EXPECT_EQ(depois.get_motivo().value_or(QString()).toStdString(), resposta.motivo);
      EXPECT_TRUE(depois.get_data_cancelamento().has_value());
      EXPECT_TRUE(m.sefaz().cancelada(k.to_string()));
    }
    // A batch refused as a whole answered the request: it is taken back,
    // so that no resolution sends it again; any other stays stored.
    const bool lote_recusado =
        c.cenario.t == t::paralisado || c.cenario.t == t::consumo_indevido || c.cenario.t == t::rejeitar_lote;
    EXPECT_EQ(coluna_xml(k, "xml_envio_cancelamento").isNull(), lote_recusado);
    EXPECT_EQ(!coluna_xml(k, "xml_resposta_cancelamento").isNull(), c.resposta_guardada);
    EXPECT_EQ(
        m.consultar(
             QStringLiteral("SELECT enviado FROM email WHERE chave = '%1'").arg(QString::fromStdString(k.to_string())))
            .toInt(),
        c.email_pendente ? 0 : 1);
    EXPECT_EQ(app::standby_documento::instancia().quantidade_falhas(documento, app::servico_receita::recepcao_evento,
                                                                    c.codigo_status),
              c.falhas);
    EXPECT_EQ(arquivo_log(k), c.arquivo);
    EXPECT_TRUE(linha(c.linha)) << c.linha;
    // With no answer the file holds the signed request, and its line says so.
    EXPECT_EQ(linha("O xml de envio para a receita foi salvo."), c.arquivo);
    EXPECT_FALSE(linha("O XML de resposta da receita foi salvo"));
    if (c.arquivo) {
      std::ifstream f(diretorio_xmllog() / ("canc" + k.to_string() + ".xml"));
      const std::string salvo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_NE(salvo.find("<evento"), std::string::npos) << salvo.substr(0, 80);
      EXPECT_NE(salvo.find("<Signature"), std::string::npos);
      EXPECT_EQ(salvo.find("retEvento"), std::string::npos);
    }
    velk::log::v6::capturing::clear();
    if (c.resposta_guardada && !s.failed()) {
      EXPECT_TRUE(resposta.data_cancelamento.has_value());
      EXPECT_EQ(resposta.codigo_interno, 12345678);
      const std::string xml(reinterpret_cast<const char*>(resposta.xml.data()), resposta.xml.size());
      EXPECT_EQ(xml.rfind("<procEventoNFe", 0), 0u) << xml;
    }
  }
}

// A cancellation whose answer comes once another cancellation (out of
// time, 155) has stored the document is answered that stored cancellation
// whole: its status, reason, protocol, date and XML, not its own 135.
TEST_F(cancelar_test, cancelamento_vencido_por_outro_responde_o_guardado) {
  // Numbers of their own in each run, so that the case repeats.
  static std::uint32_t rodada = 0;
  const std::uint32_t numero = 8310 + 2 * rodada++;
  const auto k = chave(modelo::nfe, numero);
  const auto outro = chave(modelo::nfe, numero + 1);
  m.autorizar(modelo::nfe, numero);
  m.autorizar(modelo::nfe, numero + 1);
  // The stored cancellation is one registered out of time, of another
  // document, copied onto this one's row and XML.
  sefaz::regra fora;
  fora.servico = sefaz::servico::evento;
  fora.chave = outro.to_string();
  fora.acao.t = sefaz::cenario::tipo::fora_prazo;
  m.sefaz().adicionar_regra(fora);
  stack antes;
  const auto vencedora = app::servico::cancelar(pedido(outro), antes);
  ASSERT_FALSE(antes.failed()) << descrever(antes);
  ASSERT_EQ(vencedora.codigo_status, 155);
  const auto guardada = m.ler(outro);

  const auto portao = reter_evento(k);
  stack s;
  auto cancelamento = std::async(std::launch::async, [&] { return app::servico::cancelar(pedido(k), s); });
  const bool retido = portao->esperar_retidas();
  auto documento = m.ler(k);
  documento.set_situacao(situacao::cancelado);
  documento.set_motivo(guardada.get_motivo());
  documento.set_protocolo_cancelamento(*guardada.get_protocolo_cancelamento());
  documento.set_data_cancelamento(*guardada.get_data_cancelamento());
  TOVRA::Sql::Error erro;
  stack gravacao;
  const auto g = documento.salvar_transicao(app::database::obter_conexao_principal(erro), gravacao);
  m.executar_xml("UPDATE doce_xml x JOIN doce_xml y ON y.chave = '" + outro.to_string() +
                 "' SET x.xml_envio_cancelamento = y.xml_envio_cancelamento, x.xml_resposta_cancelamento = "
                 "y.xml_resposta_cancelamento WHERE x.chave = '" +
                 k.to_string() + "'");
  portao->abrir();
  ASSERT_TRUE(retido);
  ASSERT_EQ(g, entity::documento_eletronico::gravacao::gravada) << descrever(gravacao);

  const auto r = cancelamento.get();
  EXPECT_FALSE(s.failed()) << descrever(s);
  EXPECT_TRUE(m.sefaz().cancelada(k.to_string()));
  EXPECT_EQ(r.codigo_status, 155);
  EXPECT_EQ(r.motivo, vencedora.motivo);
  EXPECT_EQ(r.protocolo, vencedora.protocolo);
  EXPECT_EQ(r.data_cancelamento, vencedora.data_cancelamento);
  const std::string xml(reinterpret_cast<const char*>(r.xml.data()), r.xml.size());
  EXPECT_EQ(xml.rfind("<procEventoNFe", 0), 0u) << xml;
  EXPECT_NE(xml.find("<nProt>" + std::to_string(vencedora.protocolo.value_or(0)) + "</nProt>"), std::string::npos);
  EXPECT_EQ(m.ler(k).get_protocolo_cancelamento(), vencedora.protocolo);
}

// A cancellation whose answer comes once the row holds a denial (stored
// meanwhile, as a re-import might) writes nothing over it and is answered
// the denial as stored: its status, reason, protocol and date, and no XML
// of its own.
TEST_F(cancelar_test, cancelamento_diante_de_denegacao_responde_a_denegacao) {
  static std::uint32_t rodada = 0;
  const std::uint32_t numero = 8410 + rodada++;
  const auto k = chave(modelo::nfe, numero);
  m.autorizar(modelo::nfe, numero);

  const auto portao = reter_evento(k);
  stack s;
  auto cancelamento = std::async(std::launch::async, [&] { return app::servico::cancelar(pedido(k), s); });
  if (!portao->esperar_retidas()) {
    const auto r = cancelamento.get();
    FAIL() << r.codigo_status << " " << descrever(s);
  }
  // Stored situation 6: denied.
  m.executar(
      "UPDATE documento_eletronico SET situacao = 6, protocolo_autorizacao = 135240000000777, "
      "motivo = 'Uso Denegado: Irregularidade fiscal do emitente', "
      "data_autorizacao = '2026-12-18 10:20:30' WHERE chave = '" +
      k.to_string() + "'");
  const auto negada = m.ler(k);
  portao->abrir();

  const auto r = cancelamento.get();
  EXPECT_EQ(r.codigo_status, 110) << descrever(s);
  EXPECT_EQ(r.motivo, "Uso Denegado: Irregularidade fiscal do emitente");
  EXPECT_EQ(r.protocolo, velk::core::v6::optional<std::uint64_t>(135240000000777u));
  ASSERT_TRUE(r.data_cancelamento.has_value());
  EXPECT_EQ(*r.data_cancelamento,
            ::tovra::util::parede_no_fuso(::tovra::util::converter_de_qdatetime(*negada.get_data_autorizacao()),
                                          negada.get_fuso_horario()));
  EXPECT_TRUE(r.xml.empty());
  const auto depois = m.ler(k);
  EXPECT_EQ(depois.get_situacao(), situacao::denegado);
  EXPECT_FALSE(depois.get_protocolo_cancelamento().has_value());
  EXPECT_TRUE(m.xml_guardado("xml_resposta_cancelamento", k.to_string()).empty());
}

// A call held right before its next exchange, where it has given back its
// database sessions (the pools' hook runs first), until the test lets it
// go. Armed for one exchange; the previous hook is set again when it ends.
class retencao_na_troca {
 public:
  retencao_na_troca() { anterior_ = velk::erp::v10::erfb::nfe::servico::definir_antes_da_troca(&gancho); }
  ~retencao_na_troca() {
    soltar();
    velk::erp::v10::erfb::nfe::servico::definir_antes_da_troca(anterior_);
  }
  void armar() {
    std::lock_guard<std::mutex> trava(mutex_);
    armada_ = true;
    retida_ = solta_ = false;
  }
  // Whether a call came to the exchange within 20 s.
  bool esperar() {
    std::unique_lock<std::mutex> trava(mutex_);
    return cv_.wait_for(trava, std::chrono::seconds(20), [] { return retida_; });
  }
  void soltar() {
    {
      std::lock_guard<std::mutex> trava(mutex_);
      solta_ = true;
    }
    cv_.notify_all();
  }

 private:
  static void gancho() {
    if (anterior_ != nullptr) anterior_();
    std::unique_lock<std::mutex> trava(mutex_);
    if (!armada_) return;
    armada_ = false;
    retida_ = true;
    cv_.notify_all();
    cv_.wait_for(trava, std::chrono::seconds(30), [] { return solta_; });
  }

  static inline velk::erp::v10::erfb::nfe::servico::gancho_troca anterior_ = nullptr;
  static inline std::mutex mutex_;
  static inline std::condition_variable cv_;
  static inline bool armada_ = false, retida_ = false, solta_ = false;
};

// A cancellation whose request went unsent (the connection refused) or was
// refused whole (108) takes back the request it stored, and only that
// write: held at its exchange, its request stored and its sessions given
// back, another write of the key's cancellation XML meanwhile keeps what it
// wrote, the same bytes alone included, and a pair stored by another
// cancellation or a resolution is never split.
TEST_F(cancelar_test, pedido_retirado_so_enquanto_e_o_proprio) {
  static std::uint32_t rodada = 0;
  const std::uint32_t base = 8510 + 20 * rodada++;
  // Another cancellation's exchange, as the double registered it.
  const auto fonte = chave(modelo::nfe, base);
  m.autorizar(modelo::nfe, base);
  {
    stack s;
    app::servico::cancelar(pedido(fonte), s);
    ASSERT_FALSE(s.failed()) << descrever(s);
  }
  const std::string outro_envio = m.xml_guardado("xml_envio_cancelamento", fonte.to_string());
  const std::string outra_resposta = m.xml_guardado("xml_resposta_cancelamento", fonte.to_string());
  ASSERT_FALSE(outro_envio.empty());
  ASSERT_FALSE(outra_resposta.empty());

  enum class escrita { nenhuma, mesmos_bytes, par_dos_mesmos_bytes, outro_par };
  const struct caso {
    const char* nome;
    escrita e;
    const char* envio;  // stored afterwards: "" NULL, "proprio" the call's own, "outro" the other's
    bool resposta;      // the other's answer stored afterwards
  } casos[] = {
      {"nothing written meanwhile", escrita::nenhuma, "", false},
      {"the same bytes written again", escrita::mesmos_bytes, "proprio", false},
      {"a resolution's pair of the same request", escrita::par_dos_mesmos_bytes, "proprio", true},
      {"another cancellation's pair", escrita::outro_par, "outro", true},
  };
  namespace srv = velk::erp::v10::erfb::nfe::servico;
  struct de_volta {
    std::shared_ptr<srv::transporte> transporte = srv::obter_transporte_padrao();
    ~de_volta() {
      mundo::obter().sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
      srv::definir_transporte_padrao(transporte);
    }
  } de_volta;
  retencao_na_troca retencao;
  std::uint32_t numero = base;
  for (const bool recusado_inteiro : {false, true}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(recusado_inteiro ? "batch refused whole: " : "nothing sent: ") + c.nome);
      const auto k = chave(modelo::nfe, ++numero);
      m.autorizar(modelo::nfe, numero);
      if (recusado_inteiro) {
        sefaz::regra r;
        r.servico = sefaz::servico::evento;
        r.chave = k.to_string();
        r.acao = {sefaz::cenario::tipo::paralisado, 108};
        m.sefaz().adicionar_regra(r);
      } else {
        // A transport of its own, with no connection kept alive from an
        // earlier exchange: the cancellation's connect is refused.
        srv::definir_transporte_padrao(srv::criar_transporte_curl());
        m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::recusadas);
      }
      const auto vistas = m.sefaz().requisicoes().size();

      retencao.armar();
      stack s;
      auto cancelamento = std::async(std::launch::async, [&] { return app::servico::cancelar(pedido(k), s); });
      ASSERT_TRUE(retencao.esperar());
      const std::string proprio = m.xml_guardado("xml_envio_cancelamento", k.to_string());
      EXPECT_NE(proprio.find("<evento"), std::string::npos) << proprio;
      const auto documento = m.ler(k);
      const auto vigente = [](const entity::documento_eletronico&) { return true; };
      stack escrito;
      bool gravado = true;
      TOVRA::Sql::Error erro;
      auto& xml = app::database::obter_conexao_xml(erro);
      ASSERT_FALSE(erro.hasError());
      const velk::core::v6::byte_array bytes_proprios{std::string_view(proprio)},
          bytes_outros{std::string_view(outro_envio)}, resposta{std::string_view(outra_resposta)};
      switch (c.e) {
        case escrita::nenhuma:
          break;
        case escrita::mesmos_bytes: {
          const TOVRA::Sql::ByteVector v(proprio.begin(), proprio.end());
          const entity::documento_eletronico::coluna_xml l[] = {{"xml_envio_cancelamento", &v, nullptr, true}, {}};
          gravado = entity::documento_eletronico::salvar_xmls(xml, documento, l, escrito);
          break;
        }
        case escrita::par_dos_mesmos_bytes:
        case escrita::outro_par:
          gravado = false;
          app::servico::detail::gravar_par_xml(xml, documento, "xml_envio_cancelamento", "xml_resposta_cancelamento",
                                               c.e == escrita::outro_par ? bytes_outros : bytes_proprios, resposta,
                                               vigente, gravado, escrito);
          break;
      }
      retencao.soltar();
      const auto r = cancelamento.get();
      m.sefaz().definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
      ASSERT_FALSE(escrito.failed()) << descrever(escrito);
      EXPECT_TRUE(gravado);

      ASSERT_TRUE(s.failed());
      if (recusado_inteiro) {
        EXPECT_EQ(r.codigo_status, 108) << descrever(s);
        EXPECT_EQ(m.sefaz().requisicoes().size(), vistas + 1);
      } else {
        EXPECT_TRUE(app::servico::detail::nada_enviado(s)) << descrever(s);
        EXPECT_EQ(m.sefaz().requisicoes().size(), vistas);
      }
      // What the row holds, by whose it is.
      const auto de_quem = [&](const std::string& guardado) -> std::string {
        if (guardado.empty()) return "";
        if (guardado == proprio) return "proprio";
        if (guardado == outro_envio) return "outro";
        if (guardado == outra_resposta) return "resposta";
        return "unexpected: " + guardado;
      };
      EXPECT_EQ(de_quem(m.xml_guardado("xml_envio_cancelamento", k.to_string())), c.envio);
      EXPECT_EQ(de_quem(m.xml_guardado("xml_resposta_cancelamento", k.to_string())), c.resposta ? "resposta" : "");
      EXPECT_EQ(m.ler(k).get_situacao(), situacao::autorizado);
      EXPECT_FALSE(m.sefaz().cancelada(k.to_string()));
    }
  }
}

// An NF-e e-mailed with its authorisation, then with its correction letter,
// cancelled: the next poll hands out its own e-mail once, as the
// cancellation, and not the letter's again; an NFC-e's own e-mail the same.
// The cancellation of a document never e-mailed queues nothing.
TEST_F(cancelar_test, cancelamento_reenvia_o_email_do_documento) {
  struct caso {
    const char* nome;
    modelo mod;
    std::uint32_t numero;
    int tipo_proprio;  // stored kind of the document's own e-mail; 0 for none
  };
  const caso casos[] = {{"NF-e com carta", modelo::nfe, 7301, 1},
                        {"NFC-e", modelo::nfce, 7302, 4},
                        {"nunca enviada por e-mail", modelo::nfe, 7303, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    m.executar("DELETE FROM email");
    const auto k = chave(c.mod, c.numero);
    m.autorizar(c.mod, c.numero);
    auto inserir = [&](int tipo, const char* destinatario) {
      m.executar(
          "INSERT INTO email (idempresa, chave, destinatario, anexodanfe, prioridade, enviado, tipo_documento) "
          "VALUES (" +
          std::to_string(m.empresa().get_id()) + ", '" + k.to_string() + "', '" + destinatario + "', 1, 10, 0, " +
          std::to_string(tipo) + ")");
    };
    if (c.tipo_proprio != 0) inserir(c.tipo_proprio, "compras@cliente.com.br");
    inserir(2, "carta@cliente.com.br");
    app::servico::requisicao::conectar_print_service poll;
    poll.lista_cnpj = {m.cnpj};
    poll.printer_requisitar_email = true;
    poll.suporta_fsda = true;
    stack s;
    const auto antes = app::servico::conectar_print_service(poll, s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    ASSERT_EQ(antes.ids_emails.size(), c.tipo_proprio != 0 ? 2u : 1u);

    app::servico::cancelar(pedido(k), s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    ASSERT_EQ(m.ler(k).get_situacao(), situacao::cancelado);

    const auto depois = app::servico::conectar_print_service(poll, s);
    ASSERT_FALSE(s.failed()) << descrever(s);
    EXPECT_TRUE(depois.email_carta_correcao_printer.empty());
    EXPECT_TRUE(depois.email_autorizacao_documento_eletronico_printer.empty());
    const auto& proprias =
        c.mod == modelo::nfe ? depois.email_cancelamento_documento_eletronico_printer : depois.email_nfce_printer;
    ASSERT_EQ(proprias.size(), c.tipo_proprio != 0 ? 1u : 0u);
    EXPECT_EQ(depois.ids_emails.size(), proprias.size());
    if (c.tipo_proprio != 0) {
      EXPECT_EQ(proprias[0].chave, k.to_string());
      EXPECT_EQ(proprias[0].dados_email.destinatario, "compras@cliente.com.br");
      ASSERT_EQ(depois.documento_eletronico_printer.size(), 1u);
      EXPECT_FALSE(depois.documento_eletronico_printer[0].xml_cancelamento.empty());
    }
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM email WHERE enviado = 0")).toInt(), 0);
  }
}

// Refusals before anything is sent to the tax authority.
TEST_F(cancelar_test, recusas_antes_da_troca) {
  struct caso {
    const char* nome;
    std::function<app::servico::requisicao::cancelar()> preparar;
    const char* categoria;
    int codigo;
    bool envio_guardado;
    const char* linha;
  };
  auto pedido_de = [this](std::uint32_t numero, situacao sit, velk::core::v6::optional<std::uint64_t> protocolo) {
    m.guardar(modelo::nfe, numero, sit, protocolo);
    return pedido(chave(modelo::nfe, numero));
  };
  const caso casos[] = {
      {"ja cancelado", [&] { return pedido_de(821, situacao::cancelado, 135240000000001ULL); }, servico_geral, 7, false,
       " não está autorizado."},
      {"rejeitado", [&] { return pedido_de(822, situacao::rejeitado, {}); }, servico_geral, 7, false,
       " não está autorizado."},
      {"autorizado sem protocolo", [&] { return pedido_de(823, situacao::autorizado, {}); }, app_geral, 1, false,
       " não possui protocolo de autorização"},
      {"nao guardado", [&] { return pedido(chave(modelo::nfe, 824)); }, servico_geral, 6, false,
       " não existe no servidor"},
      {"chave de outra raiz de CNPJ",
       [&] {
         auto p = pedido(chave(modelo::nfe, 825));
         p.cnpj = velk::erp::v10::cnpj::from_string("00000000000191").value();
         return p;
       },
       servico_geral, 20, false, "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso"},
      {"empresa nao cadastrada",
       [&] {
         auto p = pedido(velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "11222333000262",
                                                                    modelo::nfe, 1, 826, 1, 12345678)
                             .value());
         p.cnpj = velk::erp::v10::cnpj::from_string("11222333000262").value();
         return p;
       },
       servico_geral, 1, false, "Empresa 11222333000262 não cadastrada no servidor"},
      // Nothing is stored of a request refused before it left: no later
      // resolution takes it for one lost in flight.
      {"empresa em standby",
       [&] {
         stack local;
         app::standby_empresa::instancia().habilitar(m.empresa(), app::servico_receita::recepcao_evento, 600000,
                                                     app::standby_empresa::origem::receita, local);
         EXPECT_FALSE(local.failed()) << local.get_message();
         return pedido_de(827, situacao::autorizado, 135240000000001ULL);
       },
       servico_geral, 4, false, "A empresa 11222333000181 está em standby"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    m.executar("DELETE FROM standby");
    const auto p = c.preparar();
    const auto vistas = m.sefaz().requisicoes().size();
    stack s;
    const auto resposta = app::servico::cancelar(p, s);
    ASSERT_TRUE(s.failed());
    EXPECT_EQ(itens(s).size(), 1u);
    EXPECT_EQ(itens(s).front(), std::make_pair(std::string(c.categoria), c.codigo));
    EXPECT_EQ(resposta.codigo_status, 0);
    EXPECT_TRUE(resposta.motivo.empty());
    EXPECT_EQ(m.sefaz().requisicoes().size(), vistas);
    EXPECT_EQ(!coluna_xml(p.chave, "xml_envio_cancelamento").isNull(), c.envio_guardado);
    EXPECT_TRUE(linha(c.linha)) << c.linha;
    velk::log::v6::capturing::clear();
  }
}

// A substitute decides the kind of cancellation of an NFC-e.
TEST_F(cancelar_test, substituta) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    velk::core::v6::optional<situacao> substituta;  // empty: not stored
    std::int64_t prazo_minutos;
    const char* evento;  // the event sent, "" for none
    const char* categoria;
    int codigo;
  };
  const caso casos[] = {
      {"autorizada: por substituicao, sem prazo", 841, situacao::autorizado, 1, "110112", "", 0},
      {"cancelada: normal dentro do prazo", 843, situacao::cancelado, 600, "110111", "", 0},
      {"denegada: normal fora do prazo", 845, situacao::denegado, 1, "", categoria_cancelamento, 1},
      {"inexistente", 847, {}, 0, "", categoria_cancelamento, 2},
      {"rejeitada", 849, situacao::rejeitado, 0, "", categoria_cancelamento, 3},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    carregar_prazo(c.prazo_minutos);
    const auto k = chave(modelo::nfce, c.numero);
    auto documento = m.autorizar(modelo::nfce, c.numero);
    // Authorised two hours ago: past a one-minute deadline, inside ten hours.
    m.executar("UPDATE documento_eletronico SET data_autorizacao = " + mundo::parede_ha(std::chrono::hours(2)) +
               " WHERE chave = '" + k.to_string() + "'");
    const auto substituta = chave(modelo::nfce, c.numero + 1);
    if (c.substituta) m.guardar(modelo::nfce, c.numero + 1, *c.substituta);
    auto p = pedido(k);
    p.chave_substituta = substituta;
    const auto vistas = m.sefaz().requisicoes().size();
    stack s;
    const auto resposta = app::servico::cancelar(p, s);
    const auto enviadas = m.sefaz().requisicoes();
    if (*c.evento == '\0') {
      ASSERT_TRUE(s.failed());
      EXPECT_EQ(itens(s).front(), std::make_pair(std::string(c.categoria), c.codigo));
      EXPECT_EQ(enviadas.size(), vistas);
      EXPECT_EQ(m.ler(k).get_situacao(), situacao::autorizado);
      continue;
    }
    ASSERT_FALSE(s.failed()) << descrever(s);
    ASSERT_EQ(enviadas.size(), vistas + 1);
    EXPECT_NE(enviadas.back().conteudo.find(std::string("<tpEvento>") + c.evento + "</tpEvento>"), std::string::npos)
        << enviadas.back().conteudo;
    EXPECT_EQ(resposta.codigo_status, 135);
    EXPECT_EQ(m.ler(k).get_situacao(), situacao::cancelado);
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {
namespace {

// An expired certificate puts the company in standby at every service
// without end; once it is, the refusal says so on top of the certificate's.
TEST_F(cancelar_test, certificado_vencido) {
  certificates::options vencido;
  vencido.cnpj = "00000000000191";
  vencido.not_before_seconds = -2 * 86400;
  vencido.not_after_seconds = -3600;
  const auto empresa = m.registrar_empresa("00000000000191", vencido);
  const auto k = velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "00000000000191",
                                                            modelo::nfe, 1, 4001, 1, 12345678)
                     .value();
  stack local;
  entity::documento_eletronico d(empresa, QString::fromStdString(k.to_string()), entity::detail::modelo::nfe, 1, 4001,
                                 12345678, entity::documento_eletronico::tipo_emissao::normal);
  d.set_data_emissao(QDateTime::currentDateTimeUtc());
  d.set_situacao(situacao::autorizado);
  d.set_protocolo_autorizacao(135240000000001ULL);
  TOVRA::Sql::Error erro;
  ASSERT_TRUE(d.salvar(app::database::obter_conexao_principal(erro), local)) << descrever(local);

  const app::servico::requisicao::cancelar p{k, "Cancelamento por erro de digitacao", empresa.get_cnpj(), {}};
  const auto vistas = m.sefaz().requisicoes().size();
  stack s;
  app::servico::cancelar(p, s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{"tovra-app-authenticator", 2}}));
  EXPECT_EQ(
      m.consultar(QStringLiteral("SELECT COUNT(*) FROM standby WHERE idempresa = %1 AND data_fim > UTC_TIMESTAMP() "
                                 "+ INTERVAL 50 YEAR")
                      .arg(empresa.get_id()))
          .toInt(),
      7);
  stack t;
  app::servico::cancelar(p, t);
  EXPECT_EQ(itens(t), (std::vector<std::pair<std::string, int>>{{servico_geral, 4}, {"tovra-app-authenticator", 2}}));
  EXPECT_EQ(m.sefaz().requisicoes().size(), vistas);
}

}  // namespace
}  // namespace tovra::test::cancelamento
