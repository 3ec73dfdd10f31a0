// The delivery-failure row's situations against the event and its
// cancellation, re-sending after a refusal, and a request that never left.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ambiente.h"
#include "operacoes.h"

namespace tovra::test::evento {
namespace {

using situacao_doc = repository::entity::documento_eletronico::situacao;

struct esperado {
  const char* categoria;  // nullptr: registered
  int item;
  const char* situacao;  // the "situação" argument, nullptr when none
  bool enviado;
  const char* depois;  // the row afterwards
};

struct caso {
  const char* nome;
  int situacao;  // the stored row's; 0 for no row
  bool protocolo;
  esperado insucesso;
  esperado cancelamento;
};

constexpr const char* geral = "tovra-app-geral";
constexpr const char* servico_geral = "tovra-app-servico-geral";

std::size_t enviados() { return mundo::obter().sefaz().requisicoes().size(); }

template <class Executar>
void conferir(const caso& c, const esperado& e, Executar executar) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(mundo::texto(chave));
  if (c.situacao != 0)
    gravar_insucesso(chave, 1, static_cast<std::uint8_t>(c.situacao),
                     c.protocolo ? velk::core::v6::optional<std::uint64_t>(135260000000555) : velk::core::v6::nullopt);
  const std::size_t antes = enviados();
  velk::core::v6::result::stack pilha;
  executar(chave, pilha);
  if (e.categoria == nullptr) {
    EXPECT_FALSE(pilha.failed()) << descrever(pilha);
  } else {
    ASSERT_TRUE(pilha.failed());
    EXPECT_EQ(pilha.size(), 1u);
    EXPECT_STREQ(pilha.get_category().name(), e.categoria);
    EXPECT_EQ(pilha.get_value(), e.item);
    if (e.situacao != nullptr) {
      ASSERT_FALSE(pilha.get_argument_range().empty());
      EXPECT_EQ(pilha.get_argument_range()[0].get_name(), "situação");
      EXPECT_EQ(pilha.get_argument_range()[0].get_value(), e.situacao);
    }
  }
  EXPECT_EQ(enviados() - antes, e.enviado ? 1u : 0u);
  EXPECT_EQ(situacao_insucesso(chave, 1), e.depois);
}

TEST(insucesso_situacoes, each_stored_situation_against_both_operations) {
  const caso casos[] = {
      {"no row", 0, false, {nullptr, 0, nullptr, true, "sit=2"}, {servico_geral, 6, nullptr, false, "sit=null"}},
      // Its answer lost: sent again; not known registered, so not cancelled.
      {"undefined", 1, false, {nullptr, 0, nullptr, true, "sit=2"}, {servico_geral, 7, "1", false, "sit=1"}},
      {"authorised", 2, true, {servico_geral, 7, "2", false, "sit=2"}, {nullptr, 0, nullptr, true, "sit=4"}},
      {"authorised without protocol",
       2,
       false,
       {servico_geral, 7, "2", false, "sit=2"},
       {geral, 1, nullptr, false, "sit=2"}},
      {"rejected", 3, false, {nullptr, 0, nullptr, true, "sit=2"}, {servico_geral, 7, "3", false, "sit=3"}},
      {"cancelled", 4, true, {servico_geral, 7, "4", false, "sit=4"}, {servico_geral, 3, nullptr, false, "sit=4"}},
      {"value never written", 7, true, {nullptr, 0, nullptr, true, "sit=2"}, {nullptr, 0, nullptr, true, "sit=4"}},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(c.nome);
    conferir(c, c.insucesso, [](const auto& chave, auto& pilha) {
      app::servico::insucesso_entrega_nfe(pedido_insucesso(chave), pilha);
    });
    conferir(c, c.cancelamento, [](const auto& chave, auto& pilha) {
      app::servico::cancelar_insucesso_entrega_nfe(pedido_cancelamento(chave), pilha);
    });
  }
}

TEST(insucesso_situacoes, a_refused_event_is_sent_again_on_the_same_row) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(mundo::texto(chave));
  sefaz::regra r;
  r.chave = mundo::texto(chave);
  r.acao.t = sefaz::cenario::tipo::rejeitar;
  r.acao.codigo = 594;
  r.vezes = 1;
  m.sefaz().adicionar_regra(r);

  velk::core::v6::result::stack pilha;
  auto primeiro = app::servico::insucesso_entrega_nfe(pedido_insucesso(chave), pilha);
  EXPECT_EQ(primeiro.codigo_resposta, 594);
  EXPECT_EQ(situacao_insucesso(chave, 1), "sit=3");
  const QString id =
      m.consultar("SELECT id FROM doce_insucesso_entrega_nfe WHERE chave = " + sql_chave(chave)).toString();
  // The cancellation refuses a rejected event.
  pilha.reset();
  app::servico::cancelar_insucesso_entrega_nfe(pedido_cancelamento(chave), pilha);
  EXPECT_EQ(pilha.get_value(), 7);

  // Sent again without an attempt number: the same row, the number cleared.
  auto pedido = pedido_insucesso(chave);
  pedido.numero_tentativa_entrega = velk::core::v6::nullopt;
  pedido.motivo = app::servico::requisicao::insucesso_entrega_nfe::motivo_insucesso::endereco_inexistente;
  pilha.reset();
  auto segundo = app::servico::insucesso_entrega_nfe(pedido, pilha);
  EXPECT_FALSE(pilha.failed()) << descrever(pilha);
  EXPECT_EQ(segundo.codigo_resposta, 135);
  ASSERT_TRUE(segundo.protocolo.has_value());
  EXPECT_TRUE(segundo.data_hora_autorizacao.has_value());
  EXPECT_EQ(situacao_insucesso(chave, 1), "sit=2");
  const QString onde = " FROM doce_insucesso_entrega_nfe WHERE chave = " + sql_chave(chave);
  EXPECT_EQ(m.consultar("SELECT id" + onde).toString(), id);
  EXPECT_TRUE(m.consultar("SELECT numero_tentativa_entrega" + onde).isNull());
  EXPECT_EQ(m.consultar("SELECT motivo" + onde).toInt(), 3);
  EXPECT_EQ(m.consultar("SELECT protocolo_autorizacao" + onde).toString().toStdString(),
            std::to_string(*segundo.protocolo));
  EXPECT_EQ(m.consultar("SELECT COUNT(*)" + onde).toInt(), 1);

  // And cancelled: the row keeps the cancellation's time and protocol.
  pilha.reset();
  auto cancelado = app::servico::cancelar_insucesso_entrega_nfe(pedido_cancelamento(chave), pilha);
  EXPECT_FALSE(pilha.failed()) << descrever(pilha);
  ASSERT_TRUE(cancelado.protocolo.has_value());
  EXPECT_TRUE(cancelado.data_hora_cancelamento.has_value());
  EXPECT_EQ(situacao_insucesso(chave, 1), "sit=4");
  EXPECT_EQ(m.consultar("SELECT protocolo_cancelamento" + onde).toString().toStdString(),
            std::to_string(*cancelado.protocolo));
  EXPECT_FALSE(m.consultar("SELECT data_emissao_cancelamento" + onde).isNull());
  EXPECT_FALSE(m.consultar("SELECT data_cancelamento" + onde).isNull());
}

// The double registers a delivery failure and its answer is lost: the row
// stays undetermined. Sent again as it was, the double's 573 completes it
// with the double's protocol; sent first with another reason, it is another
// event under that number, refused with the 573, the row left as it was.
// Once completed it is cancelled, the cancellation naming the double's
// protocol.
TEST(insucesso_situacoes, an_event_whose_answer_was_lost_is_completed_and_cancelled) {
  auto& m = mundo::obter();
  for (const bool outro_antes : {false, true}) {
    SCOPED_TRACE(outro_antes ? "another reason first" : "sent again as it was");
    const auto chave = m.nova_chave();
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    sefaz::regra perdida;
    perdida.chave = mundo::texto(chave);
    perdida.acao.t = sefaz::cenario::tipo::reset;
    perdida.vezes = 1;
    m.sefaz().adicionar_regra(perdida);
    const auto pedido = pedido_insucesso(chave);
    velk::core::v6::result::stack pilha;
    app::servico::insucesso_entrega_nfe(pedido, pilha);
    EXPECT_TRUE(pilha.failed());
    EXPECT_EQ(situacao_insucesso(chave, 1), "sit=1");
    const auto protocolo = m.sefaz().protocolo_evento(mundo::texto(chave), "110192");
    ASSERT_TRUE(protocolo.has_value());
    const QString onde = " FROM doce_insucesso_entrega_nfe WHERE chave = " + sql_chave(chave);

    if (outro_antes) {
      auto outro = pedido;
      outro.motivo = app::servico::requisicao::insucesso_entrega_nfe::motivo_insucesso::endereco_inexistente;
      pilha.reset();
      const auto recusado = app::servico::insucesso_entrega_nfe(outro, pilha);
      EXPECT_TRUE(pilha.failed());
      EXPECT_EQ(recusado.codigo_resposta, 573);
      EXPECT_EQ(recusado.motivo_receita, "Rejeição: Duplicidade de evento");
      EXPECT_FALSE(recusado.protocolo.has_value());
      EXPECT_EQ(situacao_insucesso(chave, 1), "sit=1");
      EXPECT_TRUE(m.consultar("SELECT protocolo_autorizacao" + onde).isNull());
    }

    pilha.reset();
    const auto completado = app::servico::insucesso_entrega_nfe(pedido, pilha);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);
    EXPECT_EQ(completado.codigo_resposta, 135);
    EXPECT_EQ(std::to_string(completado.protocolo.value_or(0)), *protocolo);
    EXPECT_EQ(situacao_insucesso(chave, 1), "sit=2");
    EXPECT_EQ(m.consultar("SELECT protocolo_autorizacao" + onde).toString().toStdString(), *protocolo);
    EXPECT_NE(bytes(insucesso().xml_resposta(chave)).find(*protocolo), std::string::npos);

    pilha.reset();
    const auto cancelado = app::servico::cancelar_insucesso_entrega_nfe(pedido_cancelamento(chave), pilha);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);
    const auto protocolo_cancelamento = m.sefaz().protocolo_evento(mundo::texto(chave), "110193");
    ASSERT_TRUE(protocolo_cancelamento.has_value());
    EXPECT_EQ(std::to_string(cancelado.protocolo.value_or(0)), *protocolo_cancelamento);
    EXPECT_EQ(situacao_insucesso(chave, 1), "sit=4");
    EXPECT_NE(bytes(cancelamento().xml_envio(chave)).find("<nProtEvento>" + *protocolo + "</nProtEvento>"),
              std::string::npos);
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

// The dhEvento of an event's XML text.
std::string data_evento(const std::string& xml) {
  const auto inicio = xml.find("<dhEvento>");
  const auto fim = xml.find("</dhEvento>");
  return inicio == std::string::npos || fim == std::string::npos ? std::string() : xml.substr(inicio, fim - inicio);
}

// One event sent by two requests, the second while the first one's answer
// is held at the double (the row undetermined): the second is sent again
// and answered 573, which it completes, or it meets the first one's stored
// registration; when its query of the registered event is refused (656)
// it ends having stored its own request, and the first one saves after it.
// Whichever saves, the row holds the double's protocol and the stored
// request is the one the double registered, beside its answer.
TEST(insucesso_situacoes, an_event_sent_again_while_in_flight_stores_the_registered_pair) {
  using namespace std::chrono_literals;
  auto& m = mundo::obter();
  for (const bool consulta_recusada : {false, true, false, true}) {
    SCOPED_TRACE(consulta_recusada ? "query refused" : "query answered");
    const auto chave = m.nova_chave();
    const std::string k = mundo::texto(chave);
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(k);
    sefaz::regra retida;
    retida.chave = k;
    retida.acao.t = sefaz::cenario::tipo::atraso;
    retida.acao.atraso = 1500ms;
    retida.vezes = 1;
    m.sefaz().adicionar_regra(retida);
    if (consulta_recusada) {
      sefaz::regra consulta;
      consulta.servico = sefaz::servico::consulta;
      consulta.chave = k;
      consulta.acao.t = sefaz::cenario::tipo::consumo_indevido;
      consulta.vezes = 1;
      m.sefaz().adicionar_regra(consulta);
    }
    const auto pedido = pedido_insucesso(chave);
    auto primeira = std::async(std::launch::async, [&] {
      velk::core::v6::result::stack pilha;
      auto r = app::servico::insucesso_entrega_nfe(pedido, pilha);
      return std::pair{r, pilha.failed()};
    });
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (!m.sefaz().protocolo_evento(k, "110192").has_value() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(5ms);
    auto de_novo = pedido;
    de_novo.data_hora_emissao = velk::core::v6::datetime::now(-10800);
    velk::core::v6::result::stack pilha;
    const auto segunda = app::servico::insucesso_entrega_nfe(de_novo, pilha);
    const auto [r1, falhou1] = primeira.get();

    const auto protocolo = m.sefaz().protocolo_evento(k, "110192");
    const auto registrado = m.sefaz().evento_registrado(k, "110192");
    ASSERT_TRUE(protocolo.has_value() && registrado.has_value());
    EXPECT_FALSE(falhou1);
    EXPECT_EQ(std::to_string(r1.protocolo.value_or(0)), *protocolo);
    // The second: completed with the protocol, or refused (a registration
    // stored first, or its query refused).
    if (!pilha.failed()) {
      EXPECT_EQ(std::to_string(segunda.protocolo.value_or(0)), *protocolo);
    } else {
      EXPECT_FALSE(segunda.protocolo.has_value());
    }
    EXPECT_EQ(situacao_insucesso(chave, 1), "sit=2");
    EXPECT_EQ(
        m.consultar("SELECT protocolo_autorizacao FROM doce_insucesso_entrega_nfe WHERE chave = " + sql_chave(chave))
            .toString()
            .toStdString(),
        *protocolo);
    const std::string envio = bytes(insucesso().xml_envio(chave));
    EXPECT_FALSE(data_evento(envio).empty());
    EXPECT_EQ(data_evento(envio), data_evento(*registrado));
    EXPECT_NE(bytes(insucesso().xml_resposta(chave)).find(*protocolo), std::string::npos);
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

// A document without its doce_xml row: the request XML cannot be stored,
// nothing is sent, and the row is as it was before the call.
TEST(insucesso_situacoes, a_request_that_was_never_sent_leaves_the_row_as_it_was) {
  auto& m = mundo::obter();
  for (int situacao : {0, 3}) {
    SCOPED_TRACE(situacao);
    const auto chave = m.nova_chave();
    m.criar_documento(chave);
    m.executar_xml("DELETE FROM doce_xml WHERE chave = '" + mundo::texto(chave) + "'");
    if (situacao != 0) gravar_insucesso(chave, 1, 3, velk::core::v6::nullopt);
    const std::size_t antes = enviados();
    velk::core::v6::result::stack pilha;
    auto r = app::servico::insucesso_entrega_nfe(pedido_insucesso(chave), pilha);
    EXPECT_TRUE(pilha.failed());
    EXPECT_EQ(r.codigo_resposta, 0);
    EXPECT_EQ(enviados(), antes);
    EXPECT_EQ(situacao_insucesso(chave, 1), situacao == 0 ? "sit=null" : "sit=3");
  }
}

TEST(insucesso_situacoes, only_an_authorised_document_takes_the_event) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  m.criar_documento(chave, situacao_doc::cancelado);
  velk::core::v6::result::stack pilha;
  app::servico::insucesso_entrega_nfe(pedido_insucesso(chave), pilha);
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_EQ(pilha.get_value(), 7);
  ASSERT_EQ(pilha.get_argument_range().size(), 2u);
  EXPECT_EQ(pilha.get_argument_range()[0].get_value(), "64");
  EXPECT_EQ(pilha.get_argument_range()[1].get_value(),
            "O documento precisa estar autorizado para vinculação do evento de insucesso na entrega da NFe");
  EXPECT_EQ(situacao_insucesso(chave, 1), "sit=null");

  // A reason outside 0 to 3 is refused before anything is stored.
  const auto outra = m.nova_chave();
  m.criar_documento(outra);
  auto pedido = pedido_insucesso(outra);
  pedido.motivo = static_cast<app::servico::requisicao::insucesso_entrega_nfe::motivo_insucesso>(4);
  pilha.reset();
  app::servico::insucesso_entrega_nfe(pedido, pilha);
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_EQ(pilha.get_value(), 12);
  EXPECT_EQ(pilha.get_argument_range()[0].get_value(), "motivo");
  EXPECT_EQ(situacao_insucesso(outra, 1), "sit=null");
}

}  // namespace
}  // namespace tovra::test::evento
