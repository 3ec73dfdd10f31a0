// A company certificate that is no longer valid, against the seven IBS/CBS
// operations: the first call puts the company in standby at every service
// for an indefinite time, the next one is refused at the company's standby
// before the document is looked at; nothing reaches the tax authority.
#include <gtest/gtest.h>

#include <string>

#include "operacoes.h"

namespace tovra::test::ibs_cbs {
namespace {

TEST(certificado_invalido_ibs_cbs, a_empresa_entra_em_standby) {
  auto& m = mundo::obter();
  const std::string cnpj = "33444555000181";
  const auto vencida = m.criar_empresa(cnpj, {.not_before_seconds = -3 * 86400, .not_after_seconds = -86400});
  const std::string id = std::to_string(vencida.get_id());
  const QString standby = QString::fromStdString("FROM standby WHERE idempresa = " + id);
  for (const operacao& op : operacoes()) {
    SCOPED_TRACE(op.nome);
    m.executar("DELETE FROM standby WHERE idempresa = " + id);
    const auto chave = m.nova_chave(cnpj);
    m.criar_documento(chave, repository::entity::documento_eletronico::situacao::autorizado, &vencida);
    if (op.cancelamento) gravar_evento(op.tabela, chave, 1, "135260000000001");
    const std::size_t antes = m.sefaz().requisicoes().size();

    resultado_ibs_cbs primeiro = op.executar(chave, 1);
    ASSERT_EQ(primeiro.pilha.size(), 1u) << descrever(primeiro.pilha);
    EXPECT_STREQ(primeiro.pilha.get_category().name(), "tovra-app-authenticator");
    EXPECT_EQ(primeiro.pilha.get_value(), 2);
    EXPECT_EQ(primeiro.resposta.codigo_status, 0);
    EXPECT_EQ(m.consultar("SELECT COUNT(*) " + standby).toInt(), 7);

    resultado_ibs_cbs segundo = op.executar(chave, 1);
    ASSERT_EQ(segundo.pilha.size(), 1u) << descrever(segundo.pilha);
    EXPECT_STREQ(segundo.pilha.get_category().name(), "tovra-app-servico-geral");
    EXPECT_EQ(segundo.pilha.get_value(), 4);
    EXPECT_EQ(m.sefaz().requisicoes().size(), antes);
    const char* envio = op.cancelamento ? "xml_envio_cancelamento" : "xml_envio_autorizacao";
    EXPECT_TRUE(bytes(coluna_xml(op.tabela, envio, chave, 1)).empty());
    if (!op.cancelamento) {
      EXPECT_EQ(texto(coluna(op.tabela, "chave", chave, 1)), "null");
    }
  }
}

// Three rejected events put the document in standby for event reception
// (its situation becomes standby, the row names the rejection's code), and
// the next event of the document is refused before anything is sent.
TEST(contagem_ibs_cbs, rejeicoes_do_mesmo_codigo_poem_o_documento_em_standby) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(mundo::texto(chave));
  sefaz::regra r;
  r.servico = sefaz::servico::evento;
  r.chave = mundo::texto(chave);
  r.acao.t = sefaz::cenario::tipo::rejeitar;
  r.acao.codigo = 594;
  r.acao.motivo = "Rejeição: O número de sequência do evento informado é maior que o permitido";
  m.sefaz().adicionar_regra(r);
  const auto& previsao = operacoes()[0];
  const auto& credito = operacoes()[5];
  for (std::uint8_t seq = 1; seq <= 3; ++seq) {
    resultado_ibs_cbs res = (seq == 2 ? credito : previsao).executar(chave, seq);
    ASSERT_FALSE(res.pilha.failed()) << descrever(res.pilha);
    EXPECT_EQ(res.resposta.codigo_status, 594);
  }
  EXPECT_EQ(texto(m.consultar(QString::fromStdString(
                "SELECT codigo_status FROM standby_documento_eletronico WHERE servico = 5 AND chave = '" +
                mundo::texto(chave) + "'"))),
            "594");
  const std::size_t antes = m.sefaz().requisicoes().size();
  resultado_ibs_cbs depois = operacoes()[3].executar(chave, 9);
  ASSERT_TRUE(depois.pilha.failed());
  EXPECT_EQ(depois.pilha.get_value(), 7);
  EXPECT_EQ(depois.pilha.get_argument_range()[0].get_value(), "Standby");
  EXPECT_EQ(m.sefaz().requisicoes().size(), antes);
}

}  // namespace
}  // namespace tovra::test::ibs_cbs
