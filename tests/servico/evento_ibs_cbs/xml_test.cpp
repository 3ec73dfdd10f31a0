// Each IBS/CBS event's XML as the tax authority gets it: the double checks
// the batch against the event schema and the detail against the kind's own
// schema, and the signature, so an answer 135 means both held. The values
// reach the XML exactly as the request gave them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "operacoes.h"

namespace tovra::test::ibs_cbs {
namespace {

namespace req = app::servico::requisicao;

struct caso {
  const char* nome;
  const char* tabela;
  const char* tipo_evento;
  std::function<app::servico::resposta::evento_ibs_cbs(const chave_acesso&, velk::core::v6::result::stack&)> chamar;
  // What the signed detail must carry, in this order.
  std::vector<std::string> trechos;
};

std::vector<caso> casos() {
  using namespace app::servico;
  return {
      {"previsao", "atualizar_previsao_entrega", "112150",
       [](const chave_acesso& c, auto& s) { return atualizar_previsao_entrega(pedido_previsao(c, 1), s); },
       {"<descEvento>Atualização da Data de Previsão de Entrega</descEvento>", "<cOrgaoAutor>35</cOrgaoAutor>",
        "<dPrevEntrega>2027-03-15</dPrevEntrega>"}},
      {"fornecimento minimo", "fornecimento_nao_realizado", "112140",
       [](const chave_acesso& c, auto& s) { return fornecimento_nao_realizado(pedido_fornecimento(c, 1, false), s); },
       {"<gItemNaoFornecido nItem=\"1\"><vIBS>10.50</vIBS><vCBS>2.30</vCBS><gControleEstoque><qNaoFornecida>1.5000<"
        "/qNaoFornecida><uNaoFornecida>UN</uNaoFornecida></gControleEstoque></gItemNaoFornecido></detEvento>"}},
      {"fornecimento completo", "fornecimento_nao_realizado", "112140",
       [](const chave_acesso& c, auto& s) { return fornecimento_nao_realizado(pedido_fornecimento(c, 1, true), s); },
       {"nItem=\"1\"", "<gItemNaoFornecido nItem=\"2\"><vIBS>1234567890123.45</vIBS><vCBS>99999999999.99</vCBS>",
        "<qNaoFornecida>12345678901.2345</qNaoFornecida><uNaoFornecida>KG</uNaoFornecida>",
        "<gItemNaoFornecido nItem=\"990\"><vIBS>0.00</vIBS><vCBS>0.01</vCBS>", "<uNaoFornecida>CX12</uNaoFornecida>"}},
      {"perda minima", "perda_durante_transporte", "112130",
       [](const chave_acesso& c, auto& s) { return perda_durante_transporte(pedido_perda(c, 1, false), s); },
       {"<gPerecimento nItem=\"1\"><vIBS>10.50</vIBS><vCBS>2.30</vCBS><gControleEstoque><qPerecimento>1.5000<"
        "/qPerecimento><uPerecimento>UN</uPerecimento><vIBS>7.00</vIBS><vCBS>1.50</vCBS></gControleEstoque>"}},
      {"perda completa", "perda_durante_transporte", "112130",
       [](const chave_acesso& c, auto& s) { return perda_durante_transporte(pedido_perda(c, 1, true), s); },
       {"nItem=\"1\"", "<gPerecimento nItem=\"7\"><vIBS>1234567890123.45</vIBS><vCBS>0.05</vCBS>",
        "<qPerecimento>1.2345</qPerecimento><uPerecimento>LT</uPerecimento><vIBS>9876543.21</vIBS><vCBS>0.03</vCBS>",
        "<gPerecimento nItem=\"990\">"}},
      {"consumo minimo", "consumo_pessoal", "211120",
       [](const chave_acesso& c, auto& s) { return consumo_pessoal(pedido_consumo(c, 1, false), s); },
       {"<descEvento>Destinação de item para consumo pessoal</descEvento>",
        "<gConsumo nItem=\"1\"><vIBS>10.50</vIBS><vCBS>2.30</vCBS><gControleEstoque><qConsumo>1.5000</qConsumo><"
        "uConsumo>UN</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>"}},
      {"consumo completo", "consumo_pessoal", "211120",
       [](const chave_acesso& c, auto& s) { return consumo_pessoal(pedido_consumo(c, 1, true), s); },
       {"<gConsumo nItem=\"2\"><vIBS>1234567890123.45</vIBS>", "<qConsumo>0.0025</qConsumo>",
        "<chaveAcesso>35240511222333000181550010000009991000001234</chaveAcesso><nItem>17</nItem>",
        "<gConsumo nItem=\"3\">", "<nItem>990</nItem></DFeReferenciado>"}},
      {"importacao minima", "importacao_alc_zfm", "112120",
       [](const chave_acesso& c, auto& s) { return importacao_alc_zfm(pedido_importacao(c, 1, false), s); },
       {"<gConsumo nItem=\"1\"><vIBS>10.50</vIBS><vCBS>2.30</vCBS><gControleEstoque><qtde>1.5000</qtde><unidade>UN<"
        "/unidade></gControleEstoque></gConsumo></detEvento>"}},
      {"importacao completa", "importacao_alc_zfm", "112120",
       [](const chave_acesso& c, auto& s) { return importacao_alc_zfm(pedido_importacao(c, 1, true), s); },
       {"<gConsumo nItem=\"2\"><vIBS>1234567890123.45</vIBS><vCBS>0.07</vCBS>",
        "<qtde>99999999999.0000</qtde><unidade>TON</unidade>", "<qtde>0.5000</qtde><unidade>PC</unidade>"}},
      {"credito", "liberar_credito_presumido", "112110",
       [](const chave_acesso& c, auto& s) { return liberar_credito_presumido(pedido_credito(c, 1), s); },
       {"<tpAutor>1</tpAutor>", "<indQuitacao>1</indQuitacao></detEvento>"}},
  };
}

TEST(xml_ibs_cbs, cada_evento_passa_no_seu_esquema) {
  auto& m = mundo::obter();
  for (const caso& c : casos()) {
    SCOPED_TRACE(c.nome);
    const auto chave = m.nova_chave();
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    velk::core::v6::result::stack pilha;
    const auto r = c.chamar(chave, pilha);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);
    EXPECT_EQ(r.codigo_status, 135) << r.motivo;

    const std::string enviado = bytes(coluna_xml(c.tabela, "xml_envio_autorizacao", chave, 1));
    EXPECT_NE(enviado.find("<tpEvento>" + std::string(c.tipo_evento) + "</tpEvento>"), std::string::npos);
    std::size_t pos = 0;
    for (const auto& t : c.trechos) {
      const std::size_t achou = enviado.find(t, pos);
      EXPECT_NE(achou, std::string::npos) << t << "\n" << enviado;
      if (achou != std::string::npos) pos = achou + t.size();
    }
    // What the double received is what was stored.
    const auto pedidos = m.sefaz().requisicoes();
    ASSERT_FALSE(pedidos.empty());
    EXPECT_NE(pedidos.back().conteudo.find(enviado.substr(enviado.find("<infEvento"), 200)), std::string::npos);
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

// A group the schema refuses is refused by the builder before anything is
// stored or sent: an empty item list, or a unit too long.
TEST(xml_ibs_cbs, grupo_recusado_nada_grava) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  const std::size_t enviados = m.sefaz().requisicoes().size();

  velk::core::v6::result::stack pilha;
  auto vazio = pedido_importacao(chave, 1, false);
  vazio.grupo_consumo.clear();
  auto r = app::servico::importacao_alc_zfm(vazio, pilha);
  EXPECT_TRUE(pilha.failed());
  EXPECT_EQ(r.codigo_status, 0);

  velk::core::v6::result::stack pilha2;
  auto longa = pedido_perda(chave, 2, true);
  longa.grupo_perecimento[1].grupo_controle_estoque.unidade = "UNIDADES";
  r = app::servico::perda_durante_transporte(longa, pilha2);
  EXPECT_TRUE(pilha2.failed());

  EXPECT_EQ(m.sefaz().requisicoes().size(), enviados);
  EXPECT_EQ(texto(coluna("importacao_alc_zfm", "chave", chave, 1)), "null");
  EXPECT_EQ(texto(coluna("perda_durante_transporte", "chave", chave, 2)), "null");
  EXPECT_EQ(texto(coluna_xml("perda_durante_transporte", "chave", chave, 2)), "null");
}

}  // namespace
}  // namespace tovra::test::ibs_cbs
