#include <gtest/gtest.h>

#include <string>

#include "apoio.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/consulta.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"

namespace core = velk::core::v6;
namespace res = velk::core::v6::result;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
namespace dist = velk::erp::v10::erfb::nfe::sefaz_data::distribuicao;
using namespace tovra::test::eventos;

namespace {

std::string prot_nfe(const std::string& stat) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
         chave().to_string() +
         "</chNFe><dhRecbto>2024-05-10T10:20:00-03:00</dhRecbto><nProt>135240000000100</nProt><cStat>" + stat +
         "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// The cancellation of the document as the tax authority distributes it.
std::string proc_cancelamento() {
  res::stack s;
  auto d = req::cancelamento::from_data("Cancelamento por erro de digitacao", 135240000000100ULL, s);
  auto e = req::evento::from_data(d, chave(), erfb::ambiente::homologacao, agora(), s);
  e.assinar(cert().pkcs12, s);
  const std::string ret =
      "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb>"
      "<verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote processado</xMotivo>"
      "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
      "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
      chave().to_string() +
      "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
      "<dhRegEvento>2024-05-10T10:40:00-03:00</dhRegEvento><nProt>135240000000200</nProt></infEvento></retEvento>"
      "</retEnvEvento>";
  auto lote = resp::lote_evento::from_xml(carregar(ret), s);
  auto p = dist::evento::from_data(e, lote.get_eventos().at(0), s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  std::string t = texto(p.get_xml());
  return t.substr(t.find("<procEventoNFe"));
}

std::string ret_consulta(const std::string& stat, const std::string& corpo) {
  return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
         stat +
         "</cStat><xMotivo>Situacao</xMotivo><cUF>35</cUF><dhRecbto>2024-05-11T08:00:00-03:00</dhRecbto><chNFe>" +
         chave().to_string() + "</chNFe>" + corpo + "</retConsSitNFe>";
}

}  // namespace

TEST(consulta, requisicao_valida) {
  res::stack s;
  auto c = req::consulta::from_data(chave(), erfb::nfe::versao::v4_00, erfb::ambiente::producao, s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(validar(c.get_xml(), "consSitNFe_v4.00.xsd"), "");
  EXPECT_EQ(c.get_xml().find_child("chNFe")->get_text(), chave().to_string());
  req::consulta::from_data(erfb::chave_acesso(), erfb::nfe::versao::v4_00, erfb::ambiente::producao, s);
  EXPECT_TRUE(s.failed());
}

// Fixtures in the answer's layout: authorised, cancelled with its event,
// denied and not found.
TEST(consulta, respostas) {
  struct caso {
    const char* nome;
    std::string xml;
    std::uint16_t status;
    bool protocolo;
    std::size_t eventos;
    int grupo;
  };
  const caso casos[] = {
      {"autorizada", ret_consulta("100", prot_nfe("100")), 100, true, 0, 0},
      {"cancelada", ret_consulta("101", prot_nfe("100") + proc_cancelamento()), 101, true, 1, 0},
      {"autorizada com evento de cancelamento", ret_consulta("100", prot_nfe("100") + proc_cancelamento()), 100, true,
       1, 0},
      {"denegada", ret_consulta("110", prot_nfe("110")), 110, true, 0, 0},
      {"não consta", ret_consulta("217", ""), 217, false, 0, 3},
      {"paralisado", ret_consulta("108", ""), 108, false, 0, 2},
      {"erro não catalogado", ret_consulta("999", ""), 999, false, 0, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto doc = carregar(c.xml);
    EXPECT_EQ(validar(*doc.get_root(), "retConsSitNFe_v4.00.xsd"), "");
    res::stack s;
    auto r = resp::consulta::from_xml(doc, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(r.get_codigo_status(), c.status);
    EXPECT_EQ(r.get_protocolo_nfe().has_value(), c.protocolo);
    EXPECT_EQ(r.get_eventos().size(), c.eventos);
    EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(r), c.grupo);
    EXPECT_EQ(r.get_data_recebimento(), core::datetime(core::date(11, 5, 2024), core::time(8, 0, 0), -10800));
  }
  // A denial is a success of the query, not of an authorisation.
  EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(110u), 3);
}

TEST(consulta, eventos_da_resposta_se_leem) {
  res::stack s;
  auto r = resp::consulta::from_xml(carregar(ret_consulta("101", prot_nfe("100") + proc_cancelamento())), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(r.get_eventos().size(), 1u);
  auto pedido = r.get_eventos()[0].get_requisicao(s);
  auto resposta = r.get_eventos()[0].get_resposta(s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const auto* c = core::get_if<req::cancelamento>(&pedido.get_informacoes_evento());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_protocolo(), 135240000000100ULL);
  const auto* a = core::get_if<resp::cancelamento>(&resposta);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->get_numero_protocolo().value(), 135240000000200ULL);
  EXPECT_EQ(r.get_protocolo_nfe()->get_numero_protocolo().value(), 135240000000100ULL);
  EXPECT_EQ(r.get_protocolo_nfe()->get_chave_acesso(), chave());
}

TEST(consulta, respostas_mal_formadas_falham_na_pilha) {
  const std::string textos[] = {
      "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"/>",
      ret_consulta("1000", ""),
      [] {
        std::string t = ret_consulta("100", "");
        return t.replace(t.find("2024-05-11T08:00:00-03:00"), 25, "amanha");
      }(),
      ret_consulta("101", "<procEventoNFe versao=\"1.00\"/>"),
      ret_consulta("101", "<procEventoNFe versao=\"1.00\"><evento/><retEvento/></procEventoNFe>").substr(0),
      "<nada/>",
  };
  for (std::size_t i = 0; i < std::size(textos); ++i) {
    res::stack s;
    auto r = resp::consulta::from_xml(carregar(textos[i]), s);
    // The last but one reads (the event is only looked into on demand) and
    // then fails when its request is asked for.
    if (i == 4) {
      ASSERT_FALSE(s.failed()) << s.get_message();
      ASSERT_EQ(r.get_eventos().size(), 1u);
      r.get_eventos()[0].get_requisicao(s);
      EXPECT_TRUE(s.failed());
      res::stack s2;
      auto resposta = r.get_eventos()[0].get_resposta(s2);
      EXPECT_TRUE(s2.failed());
      EXPECT_EQ(resposta.index(), 0u);
      continue;
    }
    EXPECT_TRUE(s.failed()) << textos[i];
  }
}
