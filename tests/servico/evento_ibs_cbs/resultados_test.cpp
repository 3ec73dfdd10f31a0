// One table of outcomes run against all seven IBS/CBS operations: what the
// caller gets (response and stack), the row the outcome is recorded on,
// its two XML columns, and the document's failure count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connections.h"
#include "operacoes.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/standby/standby_documento.h"

namespace tovra::test::ibs_cbs {
namespace {

using situacao = repository::entity::documento_eletronico::situacao;

enum class prot { ausente, presente };
// What the call stores before the answer: nothing, or the row and request.
enum class antes { nada, pedido };

struct caso {
  const char* nome;
  sefaz::cenario cenario;
  situacao documento = situacao::autorizado;
  bool standby = false;        // the document is in standby for event reception
  bool ja_registrado = false;  // the row already holds the outcome's protocol
  // Expected, for the six events, then for the cancellation where it differs.
  int codigo = 0;
  prot protocolo = prot::ausente;
  const char* categoria = nullptr;  // top of the stack; nullptr clean, "" any failure
  int item = 0;
  antes gravado = antes::nada;
  bool resposta = false;    // the answer XML is stored
  bool registrado = false;  // the row holds a protocol afterwards
  int falhas = -1;          // counted under `codigo_falhas`; -1 not looked at
  int codigo_falhas = 0;    // 0: under `codigo`
  // The cancellation: a refused answer is a failure with code 10 and no protocol.
  bool recusa_falha_no_cancelamento = false;
};

constexpr const char* geral = "tovra-app-geral";
constexpr const char* servico_geral = "tovra-app-servico-geral";
constexpr const char* evento_cat = "tovra-app-servico-status-evento";

using tipo = sefaz::cenario::tipo;
constexpr const char* duplicidade = "Rejeição: Duplicidade de evento";
// The batch status of a processed event batch: every refused event counts under it.
constexpr int lote_processado = 128;

std::vector<caso> casos() {
  std::vector<caso> t;
  auto novo = [&](const char* nome, sefaz::cenario c) -> caso& {
    t.push_back({});
    t.back().nome = nome;
    t.back().cenario = c;
    return t.back();
  };
  {
    caso& c = novo("accepted", {});
    c.codigo = 135, c.protocolo = prot::presente, c.gravado = antes::pedido, c.resposta = true, c.registrado = true;
    c.falhas = 0;
  }
  {
    // A rejected event is a completed call; a refused cancellation is not.
    caso& c = novo("rejected without protocol", {.t = tipo::rejeitar, .codigo = 573, .motivo = duplicidade});
    c.codigo = 573, c.gravado = antes::pedido, c.resposta = true, c.falhas = 1, c.recusa_falha_no_cancelamento = true;
    c.codigo_falhas = lote_processado;
  }
  {
    // The protocol of a rejection reaches the caller but never makes the row authorised.
    caso& c = novo("rejected with protocol",
                   {.t = tipo::rejeitar, .codigo = 596, .motivo = duplicidade, .protocolo_na_recusa = true});
    c.codigo = 596, c.protocolo = prot::presente, c.gravado = antes::pedido, c.resposta = true, c.falhas = 1;
    c.codigo_falhas = lote_processado;
    c.recusa_falha_no_cancelamento = true;
  }
  {
    caso& c = novo(
        "batch refused, group 3",
        {.t = tipo::rejeitar_lote, .codigo = 215, .motivo = "Rejeição: Falha no schema XML", .respostas_evento = 1});
    c.codigo = 215, c.categoria = servico_geral, c.item = 10, c.gravado = antes::pedido, c.falhas = 1;
  }
  {
    caso& c = novo("batch refused, service stopped", {.t = tipo::rejeitar_lote,
                                                      .codigo = 108,
                                                      .motivo = "Serviço Paralisado Momentaneamente",
                                                      .respostas_evento = 1});
    c.codigo = 108, c.categoria = servico_geral, c.item = 10, c.gravado = antes::pedido, c.falhas = 0;
  }
  {
    caso& c = novo("no event answer", {.respostas_evento = 0});
    c.categoria = geral, c.item = 1, c.gravado = antes::pedido;
  }
  {
    caso& c = novo("two event answers", {.respostas_evento = 2});
    c.categoria = geral, c.item = 1, c.gravado = antes::pedido;
  }
  {
    // A correction-letter answer: nothing of it is stored.
    caso& c = novo("answer of another kind", {.tipo_evento_resposta = "110110"});
    c.categoria = geral, c.item = 1, c.gravado = antes::pedido;
  }
  {
    caso& c = novo("transport failure", {.t = tipo::http_500});
    c.categoria = "", c.gravado = antes::pedido;
  }
  {
    caso& c = novo("stored row already registered", {});
    c.ja_registrado = true, c.categoria = evento_cat, c.item = 2, c.registrado = true;
  }
  {
    caso& c = novo("document cancelled", {});
    c.documento = situacao::cancelado, c.categoria = servico_geral, c.item = 7;
  }
  {
    caso& c = novo("document in standby", {});
    c.standby = true, c.categoria = servico_geral, c.item = 13;
  }
  return t;
}

void rodar(const operacao& op) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 3;
  for (const caso& base : casos()) {
    SCOPED_TRACE(std::string(op.nome) + ": " + base.nome);
    caso c = base;
    if (op.cancelamento && c.ja_registrado) c.item = 4;  // the target is already cancelled
    const bool recusa = op.cancelamento && c.recusa_falha_no_cancelamento;
    if (recusa) c.categoria = servico_geral, c.item = 10, c.protocolo = prot::ausente;

    const auto chave = m.nova_chave();
    m.criar_documento(chave, c.documento);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    if (op.cancelamento)
      gravar_evento(op.tabela, chave, seq, "135260000000001", c.ja_registrado ? "135260000000002" : nullptr);
    else if (c.ja_registrado)
      gravar_evento(op.tabela, chave, seq, "135260000000001");
    if (c.standby)
      m.executar("INSERT INTO standby_documento_eletronico (chave, servico, codigo_status) VALUES ('" +
                 mundo::texto(chave) + "', 5, 999)");
    sefaz::regra r;
    r.servico = sefaz::servico::evento;
    r.chave = mundo::texto(chave);
    r.acao = c.cenario;
    m.sefaz().adicionar_regra(r);
    const std::size_t enviados = m.sefaz().requisicoes().size();

    resultado_ibs_cbs res = op.executar(chave, seq);

    EXPECT_EQ(res.resposta.codigo_status, c.codigo) << descrever(res.pilha);
    EXPECT_EQ(res.resposta.protocolo.has_value(), c.protocolo == prot::presente);
    EXPECT_EQ(res.resposta.motivo.empty(), c.codigo == 0);
    if (c.categoria == nullptr) {
      EXPECT_FALSE(res.pilha.failed()) << descrever(res.pilha);
    } else {
      ASSERT_TRUE(res.pilha.failed());
      if (*c.categoria != '\0') {
        EXPECT_STREQ(res.pilha.get_category().name(), c.categoria) << descrever(res.pilha);
        EXPECT_EQ(res.pilha.get_value(), c.item) << descrever(res.pilha);
      }
      if (c.item == 10) {
        const auto& args = res.pilha.get_argument_range();
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0].get_value(), std::to_string(c.codigo));
        EXPECT_EQ(args[1].get_value(), res.resposta.motivo);
      }
      if (std::string(c.categoria) == geral) {
        // The stack holds the frame's internal error alone, naming the operation.
        EXPECT_EQ(res.pilha.size(), 1u);
        EXPECT_EQ(res.pilha.get_argument_range()[0].get_value(), op.rotulo);
      }
    }

    // Only the checks before sending leave the exchange untouched.
    EXPECT_EQ(m.sefaz().requisicoes().size() > enviados, c.gravado == antes::pedido);
    const char* envio = op.cancelamento ? "xml_envio_cancelamento" : "xml_envio_autorizacao";
    const char* resposta = op.cancelamento ? "xml_resposta_cancelamento" : "xml_resposta_autorizacao";
    const std::string xml_envio = bytes(coluna_xml(op.tabela, envio, chave, seq));
    const std::string xml_resposta = bytes(coluna_xml(op.tabela, resposta, chave, seq));
    EXPECT_EQ(!xml_envio.empty(), c.gravado == antes::pedido);
    EXPECT_EQ(!xml_resposta.empty(), c.resposta);
    if (!xml_envio.empty()) {
      EXPECT_EQ(xml_envio.rfind("<evento", 0), 0u) << xml_envio.substr(0, 60);
    }
    if (!xml_resposta.empty()) {
      EXPECT_EQ(xml_resposta.rfind("<retEvento", 0), 0u) << xml_resposta.substr(0, 60);
    }

    const char* coluna_protocolo = op.cancelamento ? "protocolo_cancelamento" : "protocolo_autorizacao";
    const std::string protocolo = texto(coluna(op.tabela, coluna_protocolo, chave, seq));
    EXPECT_EQ(protocolo != "null", c.registrado) << protocolo;
    if (c.registrado && !c.ja_registrado) {
      EXPECT_EQ(protocolo, std::to_string(res.resposta.protocolo.value_or(0)));
    }
    const char* coluna_envio = op.cancelamento ? "data_emissao_cancelamento" : "data_emissao_autorizacao";
    if (!c.ja_registrado) {
      EXPECT_EQ(texto(coluna(op.tabela, coluna_envio, chave, seq)) != "null", c.gravado == antes::pedido);
    }
    if (op.cancelamento) {
      // The cancellation never touches the target's authorisation.
      EXPECT_EQ(texto(coluna(op.tabela, "protocolo_autorizacao", chave, seq)), "135260000000001");
      EXPECT_EQ(texto(coluna(op.tabela, "motivo", chave, seq)), "Evento registrado e vinculado a NF-e");
    } else if (c.resposta) {
      EXPECT_EQ(texto(coluna(op.tabela, "motivo", chave, seq)), res.resposta.motivo);
      EXPECT_NE(texto(coluna(op.tabela, "data_autorizacao", chave, seq)), "null");
    }

    if (c.falhas >= 0 && c.codigo != 0) {
      velk::core::v6::result::stack s;
      TOVRA::Sql::Error erro;
      auto doc = repository::entity::documento_eletronico::obter_por_chave(
          app::database::obter_conexao_principal(erro), QString::fromStdString(mundo::texto(chave)), s);
      ASSERT_TRUE(doc.has_value());
      const int codigo_falhas = c.codigo_falhas != 0 ? c.codigo_falhas : c.codigo;
      EXPECT_EQ(app::standby_documento::instancia().quantidade_falhas(*doc, app::servico_receita::recepcao_evento,
                                                                      codigo_falhas),
                c.falhas);
      // A refused event counts under its own code as well as the batch's.
      if (codigo_falhas != c.codigo) {
        EXPECT_EQ(app::standby_documento::instancia().quantidade_falhas(*doc, app::servico_receita::recepcao_evento,
                                                                        c.codigo),
                  c.falhas);
      }
    }
  }
  for (const auto& f : mundo::obter().sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

class resultados_ibs_cbs : public testing::TestWithParam<std::size_t> {};

TEST_P(resultados_ibs_cbs, cada_desfecho) { rodar(operacoes()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(operacoes, resultados_ibs_cbs, testing::Range<std::size_t>(0, 7),
                         [](const testing::TestParamInfo<std::size_t>& i) { return operacoes()[i.param].nome; });

// A refusal whose code has a threshold of its own below the document's
// (225 and 656: the second) puts the document into standby at that count,
// the row carrying that code; the first refusal does not.
TEST(standby_ibs_cbs, a_code_with_its_own_threshold_reaches_it) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 5;
  for (int codigo : {225, 656}) {
    for (const operacao* op : {&operacoes().front(), &operacoes().back()}) {
      SCOPED_TRACE(std::string(op->nome) + " " + std::to_string(codigo));
      const auto chave = m.nova_chave();
      m.criar_documento(chave, situacao::autorizado);
      m.sefaz().registrar_autorizada(mundo::texto(chave));
      if (op->cancelamento) gravar_evento(op->tabela, chave, seq, "135260000000001");
      sefaz::regra r;
      r.servico = sefaz::servico::evento;
      r.chave = mundo::texto(chave);
      r.acao.t = tipo::rejeitar;
      r.acao.codigo = codigo;
      r.acao.motivo = "Rejeição";
      r.vezes = 2;
      m.sefaz().adicionar_regra(r);
      const std::string standby =
          "SELECT codigo_status FROM standby_documento_eletronico WHERE servico = 5 AND "
          "chave = '" +
          mundo::texto(chave) + "'";
      EXPECT_EQ(op->executar(chave, seq).resposta.codigo_status, codigo);
      EXPECT_EQ(texto(m.consultar(QString::fromStdString(standby))), "null");
      EXPECT_EQ(op->executar(chave, seq).resposta.codigo_status, codigo);
      EXPECT_EQ(texto(m.consultar(QString::fromStdString(standby))), std::to_string(codigo));
    }
  }
}

// Refusals of one document's events with different codes add up: the third
// puts the document into standby for event reception and the next call
// sends nothing. Run for an event and for the cancellation of one.
TEST(standby_ibs_cbs, refusals_with_different_codes_add_up) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 4;
  const int codigos[] = {573, 596, 580};
  for (const operacao* op : {&operacoes().front(), &operacoes().back()}) {
    SCOPED_TRACE(op->nome);
    const auto chave = m.nova_chave();
    m.criar_documento(chave, situacao::autorizado);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    if (op->cancelamento) gravar_evento(op->tabela, chave, seq, "135260000000001");
    for (int codigo : codigos) {
      sefaz::regra r;
      r.servico = sefaz::servico::evento;
      r.chave = mundo::texto(chave);
      r.acao.t = tipo::rejeitar;
      r.acao.codigo = codigo;
      r.acao.motivo = duplicidade;
      r.vezes = 1;
      m.sefaz().adicionar_regra(r);
      EXPECT_EQ(op->executar(chave, seq).resposta.codigo_status, codigo);
    }
    // The standby row names the refusal that reached the threshold.
    EXPECT_EQ(texto(m.consultar(QString::fromStdString(
                  "SELECT codigo_status FROM standby_documento_eletronico WHERE servico = 5 AND chave = '" +
                  mundo::texto(chave) + "'"))),
              "580");

    velk::core::v6::result::stack s;
    TOVRA::Sql::Error erro;
    auto doc = repository::entity::documento_eletronico::obter_por_chave(
        app::database::obter_conexao_principal(erro), QString::fromStdString(mundo::texto(chave)), s);
    ASSERT_TRUE(doc.has_value());
    EXPECT_TRUE(app::standby_documento::instancia().em_standby(*doc, app::servico_receita::recepcao_evento));
    const std::size_t enviados = m.sefaz().requisicoes().size();
    EXPECT_TRUE(op->executar(chave, seq).pilha.failed());
    EXPECT_EQ(m.sefaz().requisicoes().size(), enviados);
  }
}

}  // namespace
}  // namespace tovra::test::ibs_cbs
