// One table of exchange outcomes run against each event operation: what
// the caller gets (response and stack), the operation's row and the two
// XML columns, and the document's failure count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ambiente.h"
#include "operacoes.h"
#include "db/connections.h"
#include "servico/standby/standby_documento.h"

namespace tovra::test::evento {
namespace {

enum class prot { ausente, zero, presente };

struct esperado {
  int codigo;
  prot protocolo;
  const char* categoria;  // top of the stack; nullptr for a clean stack, "" for any failure
  int item;
  bool envio;
  bool resposta;
  const char* estado;  // "P" stands for the protocol of the response
  int falhas;          // counted for the answer's status code; -1 not looked at
};

struct caso {
  const char* nome;
  bool conhecida;  // the double knows the document as authorised
  sefaz::cenario cenario;
  esperado por_operacao[4];  // correction letter, delivery failure, its cancellation, interested party
};

constexpr const char* geral = "tovra-app-geral";
constexpr const char* servico_geral = "tovra-app-servico-geral";

sefaz::cenario rejeitar(int codigo, const char* motivo) {
  sefaz::cenario c;
  c.t = sefaz::cenario::tipo::rejeitar;
  c.codigo = codigo;
  c.motivo = motivo;
  return c;
}
sefaz::cenario rejeitar_com_protocolo(int codigo, const char* motivo) {
  sefaz::cenario c = rejeitar(codigo, motivo);
  c.protocolo_na_recusa = true;
  return c;
}
sefaz::cenario lote_recusado(int codigo, const char* motivo) {
  sefaz::cenario c;
  c.t = sefaz::cenario::tipo::rejeitar_lote;
  c.codigo = codigo;
  c.motivo = motivo;
  c.respostas_evento = 1;
  return c;
}
sefaz::cenario respostas(int n) {
  sefaz::cenario c;
  c.respostas_evento = n;
  return c;
}
sefaz::cenario lote_104() {
  sefaz::cenario c;
  c.codigo_lote = 104;
  return c;
}
sefaz::cenario falha_http() {
  sefaz::cenario c;
  c.t = sefaz::cenario::tipo::http_500;
  return c;
}

const std::vector<caso>& casos() {
  static const std::vector<caso> tabela = {
      {"registered and linked",
       true,
       {},
       {{135, prot::presente, nullptr, 0, true, true, "cc=P", 0},
        {135, prot::presente, nullptr, 0, true, true, "sit=2 prot=P", 0},
        {135, prot::presente, nullptr, 0, true, true, "sit=4 prot=P", 0},
        {135, prot::presente, nullptr, 0, true, true, "prot=P", 0}}},
      {"registered, not linked",
       false,
       {},
       {{136, prot::presente, nullptr, 0, true, true, "cc=P", 0},
        {136, prot::presente, nullptr, 0, true, true, "sit=2 prot=P", 0},
        {136, prot::presente, nullptr, 0, true, true, "sit=4 prot=P", 0},
        {136, prot::presente, nullptr, 0, true, true, "prot=P", 0}}},
      {"event rejected",
       true,
       rejeitar(594, "Rejeição: Número de sequência do evento maior que o permitido"),
       {{594, prot::zero, servico_geral, 10, true, true, "cc=null", 1},
        {594, prot::ausente, servico_geral, 10, true, true, "sit=3", 1},
        {594, prot::ausente, servico_geral, 10, true, true, "sit=2", 1},
        {594, prot::zero, servico_geral, 10, true, false, "prot=null", 1}}},
      // The protocol of a refusal's answer is not taken anywhere.
      {"event rejected, answer with a protocol",
       true,
       rejeitar_com_protocolo(594, "Rejeição: Número de sequência do evento maior que o permitido"),
       {{594, prot::zero, servico_geral, 10, true, true, "cc=null", 1},
        {594, prot::ausente, servico_geral, 10, true, true, "sit=3", 1},
        {594, prot::ausente, servico_geral, 10, true, true, "sit=2", 1},
        {594, prot::zero, servico_geral, 10, true, false, "prot=null", 1}}},
      // A duplicate whose registered event the consultation does not name:
      // the delivery failure's row and XML stay as they were.
      {"duplicate event",
       true,
       rejeitar(573, "Rejeição: Duplicidade de evento"),
       {{573, prot::zero, servico_geral, 10, true, true, "cc=null", 1},
        {573, prot::ausente, servico_geral, 10, true, false, "sit=1", 1},
        {573, prot::ausente, servico_geral, 10, true, false, "sit=2", 1},
        {573, prot::zero, servico_geral, 10, true, false, "prot=null", 1}}},
      // The interested party does not look at the batch's status: its event answer decides.
      {"batch refused, group 3",
       true,
       lote_recusado(215, "Rejeição: Falha no schema XML"),
       {{215, prot::zero, servico_geral, 10, true, false, "cc=null", 1},
        {215, prot::ausente, servico_geral, 10, true, false, "sit=3", 0},
        {215, prot::ausente, servico_geral, 10, true, false, "sit=2", 0},
        {215, prot::zero, servico_geral, 10, true, false, "prot=null", 1}}},
      {"batch refused, service stopped",
       true,
       lote_recusado(108, "Serviço Paralisado Momentaneamente (curto prazo)"),
       {{108, prot::zero, servico_geral, 10, true, false, "cc=null", 0},
        {108, prot::ausente, servico_geral, 10, true, false, "sit=3", 0},
        {108, prot::ausente, servico_geral, 10, true, false, "sit=2", 0},
        {108, prot::zero, servico_geral, 10, true, false, "prot=null", 1}}},
      {"batch 104, processed",
       true,
       lote_104(),
       {{135, prot::presente, nullptr, 0, true, true, "cc=P", 0},
        {135, prot::presente, nullptr, 0, true, true, "sit=2 prot=P", 0},
        {135, prot::presente, nullptr, 0, true, true, "sit=4 prot=P", 0},
        {135, prot::presente, nullptr, 0, true, true, "prot=P", 0}}},
      {"no event answer",
       true,
       respostas(0),
       {{0, prot::ausente, geral, 1, true, false, "cc=null", -1},
        {0, prot::ausente, geral, 1, true, false, "sit=1", -1},
        {0, prot::ausente, geral, 1, true, false, "sit=2", -1},
        {0, prot::ausente, geral, 1, true, false, "prot=null", -1}}},
      {"two event answers",
       true,
       respostas(2),
       {{0, prot::ausente, geral, 1, true, false, "cc=null", -1},
        {0, prot::ausente, geral, 1, true, false, "sit=1", -1},
        {0, prot::ausente, geral, 1, true, false, "sit=2", -1},
        {0, prot::ausente, geral, 1, true, false, "prot=null", -1}}},
      {"transport failure",
       true,
       falha_http(),
       {{0, prot::ausente, "", 0, true, false, "cc=null", -1},
        {0, prot::ausente, "", 0, true, false, "sit=1", -1},
        {0, prot::ausente, "", 0, true, false, "sit=2", -1},
        {0, prot::ausente, "", 0, true, false, "prot=null", -1}}},
  };
  return tabela;
}

std::string trocar_protocolo(std::string estado, const velk::core::v6::optional<std::uint64_t>& protocolo) {
  if (!protocolo.has_value()) return estado;
  const std::string p = std::to_string(*protocolo);
  if (auto pos = estado.find(p); pos != std::string::npos) estado.replace(pos, p.size(), "P");
  return estado;
}

void rodar(const operacao& op, std::size_t indice) {
  auto& m = mundo::obter();
  for (const caso& c : casos()) {
    SCOPED_TRACE(std::string(op.nome) + ": " + c.nome);
    const esperado& e = c.por_operacao[indice];
    const auto chave = m.nova_chave();
    op.preparar(chave);
    if (c.conhecida) m.sefaz().registrar_autorizada(mundo::texto(chave));
    sefaz::regra r;
    r.servico = sefaz::servico::evento;
    r.chave = mundo::texto(chave);
    r.acao = c.cenario;
    m.sefaz().adicionar_regra(r);

    resultado res = op.executar(chave);

    EXPECT_EQ(res.codigo, e.codigo) << descrever(res.pilha);
    switch (e.protocolo) {
      case prot::ausente:
        EXPECT_FALSE(res.protocolo.has_value());
        break;
      case prot::zero:
        ASSERT_TRUE(res.protocolo.has_value());
        EXPECT_EQ(*res.protocolo, 0u);
        break;
      case prot::presente:
        ASSERT_TRUE(res.protocolo.has_value());
        EXPECT_GT(*res.protocolo, 0u);
        break;
    }
    if (e.codigo != 0) {
      EXPECT_FALSE(res.motivo.empty());
    }
    if (e.categoria == nullptr) {
      EXPECT_FALSE(res.pilha.failed()) << res.pilha.get_message();
    } else {
      ASSERT_TRUE(res.pilha.failed());
      if (*e.categoria != '\0') {
        EXPECT_STREQ(res.pilha.get_category().name(), e.categoria);
        EXPECT_EQ(res.pilha.get_value(), e.item);
      }
      if (e.item == 10 && *e.categoria != '\0') {
        const auto& args = res.pilha.get_argument_range();
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0].get_value(), std::to_string(e.codigo));
        EXPECT_EQ(args[1].get_value(), res.motivo);
      }
      if (e.item == 1 && std::string(e.categoria) == geral) {
        EXPECT_EQ(res.pilha.get_argument_range()[0].get_value(), op.rotulo);
        EXPECT_EQ(res.pilha.size(), 1u);
      }
    }
    const std::string envio = bytes(op.xml_envio(chave));
    const std::string resposta = bytes(op.xml_resposta(chave));
    EXPECT_EQ(!envio.empty(), e.envio);
    EXPECT_EQ(!resposta.empty(), e.resposta);
    // The signed event alone and the event's answer, without XML declaration.
    if (e.envio) {
      EXPECT_EQ(envio.rfind("<evento", 0), 0u) << envio.substr(0, 60);
    }
    if (e.resposta) {
      EXPECT_EQ(resposta.rfind("<retEvento", 0), 0u) << resposta.substr(0, 60);
    }
    EXPECT_EQ(trocar_protocolo(op.estado(chave), res.protocolo), e.estado);
    if (e.falhas >= 0 && e.codigo != 0) {
      velk::core::v6::result::stack s;
      TOVRA::Sql::Error erro;
      auto doc = repository::entity::documento_eletronico::obter_por_chave(
          app::database::obter_conexao_principal(erro), QString::fromStdString(mundo::texto(chave)), s);
      ASSERT_TRUE(doc.has_value());
      EXPECT_EQ(
          app::standby_documento::instancia().quantidade_falhas(*doc, app::servico_receita::recepcao_evento, e.codigo),
          e.falhas);
    }
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

TEST(resultados_evento, carta_correcao) { rodar(carta(), 0); }
TEST(resultados_evento, insucesso_entrega_nfe) { rodar(insucesso(), 1); }
TEST(resultados_evento, cancelar_insucesso_entrega_nfe) { rodar(cancelamento(), 2); }
TEST(resultados_evento, ator_interessado) { rodar(ator(), 3); }

}  // namespace
}  // namespace tovra::test::evento
