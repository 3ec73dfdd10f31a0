#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/type/uf.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;
using uf = cfg::type::uf;
using velk::erp::v10::estado;
namespace erfb = velk::erp::v10::erfb;

namespace {

std::string arquivo(const std::string& ufs) { return R"({"version": 1, "kind": "tovra_uf", "ufs": [)" + ufs + "]}"; }

const std::string aut_sp =
    R"({"nome": "SP", "modelos": [55, 65], "ambientes": ["producao", "homologacao"], "servicos_tovra": ["autorizacao", "evento_ibs_cbs"]})";

std::string estado_json(int codigo, const std::string& resto = R"("autorizadores": [])") {
  return "{\"codigo_ibge\": " + std::to_string(codigo) + ", " + resto + "}";
}

TEST(configuration_uf, builder_table) {
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {arquivo(""), ok()},
      {arquivo(estado_json(35) + ", " + estado_json(35)), invalido("<doc>.ufs[1]", 1)},
      {arquivo(R"({"codigo_ibge": 35})"), ausente("<doc>.ufs[0].autorizadores")},
      {arquivo(estado_json(
           35, R"("url_qrcode": [{"versao": 150, "homologacao": "", "producao": ""}], "autorizadores": [])")),
       parsing("<doc>.ufs[0].url_qrcode[0].versao", 2)},
      {arquivo(estado_json(
           35, R"("url_qrcode": [{"versao": "100", "homologacao": "", "producao": ""}], "autorizadores": [])")),
       invalido("<doc>.ufs[0].url_qrcode[0].versao", 0)},
      {arquivo(estado_json(
           35, R"("url_qrcode": [{"versao": 2147483648, "homologacao": "", "producao": ""}], "autorizadores": [])")),
       invalido("<doc>.ufs[0].url_qrcode[0].versao", 3)},
      {arquivo(estado_json(
           35,
           R"("url_qrcode": [{"versao": 100, "homologacao": "", "producao": ""}, {"versao": 100, "homologacao": "", "producao": ""}], "autorizadores": [])")),
       invalido("<doc>.ufs[0].url_qrcode[1]", 1)},
      {arquivo(estado_json(35, R"("url_qrcode": [1], "autorizadores": [])")),
       invalido("<doc>.ufs[0].url_qrcode[0]", 0)},
      {arquivo(estado_json(35, R"("url_qrcode": {}, "autorizadores": [])")), invalido("<doc>.ufs[0].url_qrcode", 0)},
      {arquivo(estado_json(35, R"("url_chave": {"homologacao": "h"}, "autorizadores": [])")),
       ausente("<doc>.ufs[0].url_chave.producao")},
      {arquivo(estado_json(35, R"("url_chave": null, "autorizadores": [])")), invalido("<doc>.ufs[0].url_chave", 0)},
      {arquivo(
           estado_json(11) + ", " + estado_json(12) + ", " +
           estado_json(
               35, R"("autorizadores": [{"nome": "SP", "modelos": [55, 55], "ambientes": [], "servicos_tovra": []}])")),
       invalido("<doc>.ufs[2].autorizadores[0].modelos[1]", 1)},
      {arquivo(estado_json(
           35, R"("autorizadores": [{"nome": "SP", "modelos": [57], "ambientes": [], "servicos_tovra": []}])")),
       parsing("<doc>.ufs[0].autorizadores[0].modelos[0]", 2)},
      {arquivo(estado_json(
           35, R"("autorizadores": [{"nome": "SP", "modelos": [], "ambientes": ["Producao"], "servicos_tovra": []}])")),
       parsing("<doc>.ufs[0].autorizadores[0].ambientes[0]", 2)},
      {arquivo(estado_json(
           35,
           R"("autorizadores": [{"nome": "SP", "modelos": [], "ambientes": [], "servicos_tovra": ["consulta", "Consulta"]}])")),
       parsing("<doc>.ufs[0].autorizadores[0].servicos_tovra[1]", 2)},
      {arquivo(estado_json(
           35,
           R"("autorizadores": [{"nome": "SP", "modelos": [], "ambientes": [], "servicos_tovra": ["consulta", "consulta"]}])")),
       invalido("<doc>.ufs[0].autorizadores[0].servicos_tovra[1]", 1)},
      {arquivo(estado_json(35, R"("autorizadores": [{"nome": "SP", "modelos": [], "ambientes": []}])")),
       ausente("<doc>.ufs[0].autorizadores[0].servicos_tovra")},
      {arquivo(estado_json(35, R"("autorizadores": [7])")), invalido("<doc>.ufs[0].autorizadores[0]", 0)},
      {arquivo(estado_json(35, R"("autorizadores": {})")), invalido("<doc>.ufs[0].autorizadores", 0)},
      {arquivo(estado_json(-1)), invalido("<doc>.ufs[0].codigo_ibge", 3)},
      {arquivo(estado_json(99)), geral()},
      {arquivo("[]"), invalido("<doc>.ufs[0]", 0)},
      {R"({"version": 1, "kind": "tovra_uf"})", ausente("<doc>.ufs")},
      {R"({"version": 2, "kind": "tovra_cancelamento"})", kind_diferente()},
      {R"({"version": 2, "kind": "tovra_uf"})", versao(2)},
  };
  for (const auto& c : casos) {
    uf registro;
    montar(uf::montar, c.texto, c.f, registro);
  }
}

TEST(configuration_uf, unknown_state_code_names_no_path) {
  auto r = uf::montar(bytes(arquivo(estado_json(99))));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_message().rfind("General Error: ", 0), 0u);
  EXPECT_EQ(r.get_error().get_message().find("<doc>"), std::string::npos);
}

TEST(configuration_uf, states_in_ascending_order_with_their_data) {
  uf registro;
  ASSERT_TRUE(montar(uf::montar,
                     arquivo(estado_json(43) + ", " +
                             estado_json(35, R"("url_chave": {"homologacao": "hc", "producao": "pc"},
                                                  "url_qrcode": [{"versao": 200, "homologacao": "h2", "producao": "p2"},
                                                                 {"versao": 100, "homologacao": "h1", "producao": "p1"}],
                                                  "autorizadores": [)" +
                                                 aut_sp + ", " + aut_sp + "]") +
                             ", " + estado_json(11)),
                     ok(), registro));
  std::vector<estado> ordem;
  for (const auto& e : registro) ordem.push_back(e.estado());
  EXPECT_EQ(ordem, (std::vector<estado>{estado::ro, estado::sp, estado::rs}));

  const auto& sp = *std::next(registro.begin());
  ASSERT_TRUE(sp.url_chave().has_value());
  EXPECT_EQ(sp.url_chave()->producao(), "pc");
  ASSERT_TRUE(sp.url_qrcode().has_value());
  ASSERT_EQ(sp.url_qrcode()->size(), 2u);
  EXPECT_EQ(sp.url_qrcode()->begin()->versao(), erfb::nfe::versao_qrcode::v1);
  ASSERT_EQ(sp.autorizadores().size(), 2u);
  const auto a = sp.autorizadores()[0];
  EXPECT_TRUE(a.atende(cfg::tipo_servico::evento_ibs_cbs, erfb::modelo::nfce, erfb::ambiente::producao));
  EXPECT_FALSE(a.atende(cfg::tipo_servico::consulta, erfb::modelo::nfce, erfb::ambiente::producao));
  EXPECT_FALSE(std::next(registro.begin(), 2)->url_chave().has_value());

  auto escrito = uf::gerar(registro);
  ASSERT_TRUE(escrito);
  auto relido = uf::montar(escrito.value());
  ASSERT_TRUE(relido) << relido.get_error().get_message();
  auto novamente = uf::gerar(relido.value());
  ASSERT_TRUE(novamente);
  EXPECT_EQ(novamente.value(), escrito.value());
}

TEST(configuration_uf, grouping_states_and_qrcodes) {
  uf destino;
  ASSERT_TRUE(montar(uf::montar,
                     arquivo(estado_json(35, R"("url_chave": {"homologacao": "h", "producao": "p"},
                                                  "url_qrcode": [{"versao": 100, "homologacao": "h1", "producao": "p1"}],
                                                  "autorizadores": [)" +
                                                 aut_sp + "]")),
                     ok(), destino));
  uf origem;
  ASSERT_TRUE(montar(uf::montar,
                     arquivo(estado_json(35, R"("url_chave": {"homologacao": "", "producao": "p2"},
                                                  "url_qrcode": [{"versao": 100, "homologacao": "", "producao": "q1"},
                                                                 {"versao": 300, "homologacao": "h3", "producao": "p3"}],
                                                  "autorizadores": [{"nome": "SVRS", "modelos": [], "ambientes": [], "servicos_tovra": []}])") +
                             ", " + estado_json(33)),
                     ok(), origem));
  ASSERT_TRUE(uf::juntar(destino, origem));
  ASSERT_EQ(destino.estados().size(), 2u);
  const auto& sp = *std::next(destino.begin());
  ASSERT_EQ(sp.estado(), estado::sp);
  EXPECT_EQ(sp.url_chave()->homologacao(), "h");
  EXPECT_EQ(sp.url_chave()->producao(), "p2");
  ASSERT_EQ(sp.url_qrcode()->size(), 2u);
  EXPECT_EQ(sp.url_qrcode()->begin()->producao(), "q1");
  ASSERT_EQ(sp.autorizadores().size(), 2u);
  EXPECT_EQ(sp.autorizadores()[1].nome(), "SVRS");

  uf::configuracao_estado outro;
  outro.set_estado(estado::rj);
  uf::configuracao_estado copia = sp;
  auto r = copia.agrupar(outro);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_message(), "General Error: Falha ao agrupar configurações dos estados");
  uf::configuracao_qrcode q1;
  uf::configuracao_qrcode q2;
  q2.set_versao(erfb::nfe::versao_qrcode::v2);
  auto rq = q1.agrupar(q2);
  ASSERT_FALSE(rq);
  EXPECT_EQ(rq.get_error().get_message(), "General Error: Falha ao agrupar configurações do QrCode");
}

}  // namespace
