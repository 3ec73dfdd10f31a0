#include "app/servico/detail/xml_evento.h"

#include <gtest/gtest.h>

#include <string>

#include "apoio.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"

namespace {

namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using namespace tovra::test::eventos;
using velk::core::v6::result::stack;

std::string ret_env_evento(const std::string& chave) {
  return "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote><tpAmb>2</tpAmb>"
         "<verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote processado</xMotivo>"
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
         "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
         chave +
         "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>2024-05-10T10:40:00-03:00</dhRegEvento><nProt>135240000000200</nProt></infEvento>"
         "</retEvento></retEnvEvento>";
}

TEST(ObterXmlEvento, StoredFormWithoutDeclarationOrEmptyOnFailure) {
  stack s;
  auto d = req::cancelamento::from_data("Cancelamento por erro de digitacao", 135240000000100ULL, s);
  auto e = req::evento::from_data(d, chave(), erfb::ambiente::homologacao, agora(), s);
  ASSERT_TRUE(e.assinar(cert().pkcs12, s));
  auto lote = resp::lote_evento::from_xml(carregar(ret_env_evento(chave().to_string())), s);
  ASSERT_FALSE(s.failed()) << s.get_message();

  auto xml = tovra::app::servico::detail::obter_xml_evento(e, lote.get_eventos().at(0), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const std::string texto = xml.to_string();
  EXPECT_TRUE(texto.starts_with("<procEventoNFe")) << texto.substr(0, 80);
  auto doc = carregar(texto);
  ASSERT_NE(doc.get_root(), nullptr);
  EXPECT_EQ(validar(*doc.get_root(), "procEventoNFe_v1.00.xsd"), "");

  // An answer for another document does not belong to this event.
  auto outro = resp::lote_evento::from_xml(carregar(ret_env_evento(chave(999).to_string())), s);
  ASSERT_FALSE(s.failed());
  EXPECT_TRUE(tovra::app::servico::detail::obter_xml_evento(e, outro.get_eventos().at(0), s).empty());
  EXPECT_TRUE(s.failed());
}

}  // namespace
