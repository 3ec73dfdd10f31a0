// The event-answer visitor of each operation against every kind of answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servico/evento/visitante_resposta_evento.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {
namespace {

namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
namespace vlog = velk::log::v6;
using velk::core::v6::result::stack;

// The received-type names the log line must carry, by alternative index.
const char* const nomes[] = {
    "N4velk4core2v69monostateE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta12cancelamentoE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta34cancelamento_insucesso_entrega_nfeE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta14carta_correcaoE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta8epec_nfeE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta14evento_ibs_cbsE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta21insucesso_entrega_nfeE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta25manifestacao_destinatarioE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta16ator_interessadoE",
};

// One answer of each kind, all read from the same retEvento.
std::vector<resp::evento> respostas() {
  stack s;
  velk::xml::v6::document doc;
  EXPECT_TRUE(doc.load(std::string_view("<retEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
                                        "<infEvento><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
                                        "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
                                        "<dhRegEvento>2024-05-01T10:00:00-03:00</dhRegEvento>"
                                        "<nProt>135240000000001</nProt></infEvento></retEvento>"),
                       s));
  const auto& e = *doc.get_root();
  std::vector<resp::evento> todas;
  todas.emplace_back(velk::core::v6::monostate{});
  todas.emplace_back(resp::cancelamento::from_xml(e, s));
  todas.emplace_back(resp::cancelamento_insucesso_entrega_nfe::from_xml(e, s));
  todas.emplace_back(resp::carta_correcao::from_xml(e, s));
  todas.emplace_back(resp::epec_nfe::from_xml(e, s));
  todas.emplace_back(resp::evento_ibs_cbs::from_xml(e, s));
  todas.emplace_back(resp::insucesso_entrega_nfe::from_xml(e, s));
  todas.emplace_back(resp::manifestacao_destinatario::from_xml(e, s));
  todas.emplace_back(resp::ator_interessado::from_xml(e, s));
  EXPECT_FALSE(s.failed()) << s.get_message();
  return todas;
}

class visitante : public testing::Test {
 protected:
  void SetUp() override {
    vlog::set_backend(vlog::backend::capturing, true, pilha_log);
    vlog::capturing::clear();
  }
  void TearDown() override { vlog::set_backend(vlog::backend::capturing, false, pilha_log); }

  // Visits each kind with a stack that already holds an item.
  template <class Esperado>
  void conferir(std::size_t esperado, const char* rotulo, const char* categoria) {
    const auto todas = respostas();
    for (std::size_t i = 0; i < todas.size(); ++i) {
      SCOPED_TRACE(std::string(rotulo) + " receiving " + nomes[i]);
      vlog::capturing::clear();
      stack s;
      velk::core::v6::result::push<app::status::geral_result_category, 1>(s, std::string_view("antes"),
                                                                          std::string_view("antes"));
      visitante_resposta_evento<Esperado> v(s);
      v.visitar(todas[i]);
      const auto registros = vlog::capturing::get_records();
      if (i == esperado) {
        ASSERT_TRUE(v.resposta_evento.has_value());
        EXPECT_EQ(v.resposta_evento->get_codigo_status(), 135);
        EXPECT_EQ(v.resposta_evento->get_numero_protocolo().value(), 135240000000001u);
        EXPECT_EQ(s.size(), 1u);  // untouched
        EXPECT_EQ(s.get_argument_range()[0].get_value(), "antes");
        EXPECT_TRUE(registros.empty());
        continue;
      }
      EXPECT_FALSE(v.resposta_evento.has_value());
      ASSERT_EQ(s.size(), 1u);
      EXPECT_STREQ(s.get_category().name(), "tovra-app-geral");
      EXPECT_EQ(s.get_value(), 1);
      ASSERT_EQ(s.get_argument_range().size(), 2u);
      EXPECT_EQ(s.get_argument_range()[0].get_name(), "debug_operation");
      EXPECT_EQ(s.get_argument_range()[0].get_value(), rotulo);
      EXPECT_EQ(s.get_argument_range()[1].get_value(), "A velk-erp disponibilizou tipo de evento errado na resposta");
      ASSERT_EQ(registros.size(), 1u);
      EXPECT_EQ(registros[0].log_level, vlog::level::critical);
      EXPECT_EQ(registros[0].category_name, categoria);
      EXPECT_EQ(registros[0].message, "Tipo de resposta difere do esperado");
      ASSERT_EQ(registros[0].fields.size(), 1u);
      EXPECT_EQ(registros[0].fields[0].name, "evento_recebido");
      EXPECT_EQ(registros[0].fields[0].value, nomes[i]);
    }
  }

  stack pilha_log;
};

TEST_F(visitante, carta_correcao) {
  conferir<resp::carta_correcao>(3, "Carta correção", "tovra.servico.cartacorrecao");
}
TEST_F(visitante, insucesso_entrega_nfe) {
  conferir<resp::insucesso_entrega_nfe>(6, "Insucesso entrega NFe", "tovra.servico.insucessoentreganfe");
}
TEST_F(visitante, cancelar_insucesso_entrega_nfe) {
  conferir<resp::cancelamento_insucesso_entrega_nfe>(2, "Cancelar insucesso entrega NFe",
                                                     "tovra.servico.cancelarinsucessoentreganfe");
}
TEST_F(visitante, ator_interessado) {
  conferir<resp::ator_interessado>(8, "Ator interessado", "tovra.servico.atorinteressado");
}

}  // namespace
}  // namespace tovra::app::servico::detail
