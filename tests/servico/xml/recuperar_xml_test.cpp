#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distribuicao_exemplo.h"
#include "servico/base_servico.h"
#include "servico/xml/distribuicao.h"
#include "servico/xml/xml.h"

namespace tovra::app::servico {
namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace nfe = tovra::test::nfe;
using core::result::stack;
using situacao = entity::documento_eletronico::situacao;
using bytes = std::vector<std::uint8_t>;

bytes bv(const std::string& t) { return bytes(t.begin(), t.end()); }
core::byte_array ba(const bytes& b) { return core::byte_array(b.data(), b.size()); }
std::string str(const bytes& b) { return std::string(b.begin(), b.end()); }

// The test company's NF-e number n (CNPJ 11222333000181 is the example's issuer).
velk::erp::v10::erfb::chave_acesso chave(std::uint32_t n) { return nfe::chave(n); }

struct item {
  std::string categoria;
  int codigo;
  std::string debug_operation;
};

std::vector<item> itens(const stack& s) {
  std::vector<item> out;
  for (const auto& it : s) {
    std::string op;
    for (const auto& a : it.get_arguments())
      if (a.get_name() == "debug_operation") op = a.get_value();
    out.push_back({it.get_category().name(), it.get_value(), op});
  }
  return out;  // newest first
}

class RecuperarXml : public tovra::test::bases_servico {
 protected:
  RecuperarXml() : bases_servico("tovra_recxml") {}

  // The columns of the key's doce_xml row; a null text leaves the column
  // NULL, an empty one stores an empty value.
  struct colunas {
    const char* envio_autorizacao = nullptr;
    const char* resposta_autorizacao = nullptr;
    const char* envio_cancelamento = nullptr;
    const char* resposta_cancelamento = nullptr;
    const char* envio_carta = nullptr;
    const char* resposta_carta = nullptr;
  };

  void guardar(std::uint32_t n, situacao sit, const std::vector<std::pair<const char*, std::string>>& xmls) {
    auto d = documento(chave(n), sit);
    if (xmls.empty()) return;
    std::vector<TOVRA::Sql::ByteVector> valores;
    valores.reserve(xmls.size());
    std::vector<entity::documento_eletronico::coluna_xml> lista;
    for (const auto& [nome, valor] : xmls) {
      valores.push_back(bv(valor));
      lista.push_back({nome, &valores.back(), nullptr, true});
    }
    lista.push_back({});
    ASSERT_TRUE(entity::documento_eletronico::salvar_xmls(xml, d, lista.data(), s)) << s.get_message();
  }

  resposta::recuperar_xml recuperar(std::uint32_t n, stack& pilha) {
    requisicao::recuperar_xml r{chave(n), cnpj};
    return numa_thread([&] { return recuperar_xml(r, pilha); });
  }
};

// By stored situation and stored columns: what comes back, or which item
// fails the call. Every distribution XML is schema-valid and its
// signatures still verify after the rebuild.
TEST_F(RecuperarXml, SituationByStoredColumns) {
  enum class espera { nfe_proc, envio, vazio };
  struct caso {
    const char* nome;
    situacao sit;
    bool aut, resp_aut, canc, resp_canc, carta, resp_carta;
    const char* vazios;  // columns stored as empty values
    // Success: the three slots; failure: the category and code on top.
    espera autorizacao;
    bool cancelamento, carta_correcao;
    const char* categoria;
    int codigo;
  };
  const caso casos[] = {
      {"autorizado", situacao::autorizado, true, true, false, false, false, false, "", espera::nfe_proc, false, false,
       nullptr, 0},
      {"denegado", situacao::denegado, true, true, false, false, false, false, "", espera::nfe_proc, false, false,
       nullptr, 0},
      {"autorizado com carta", situacao::autorizado, true, true, false, false, true, true, "", espera::nfe_proc, false,
       true, nullptr, 0},
      {"carta sem resposta", situacao::autorizado, true, true, false, false, true, false, "", espera::nfe_proc, false,
       false, nullptr, 0},
      {"cancelado", situacao::cancelado, true, true, true, true, true, true, "", espera::nfe_proc, true, true, nullptr,
       0},
      {"cancelado sem resposta", situacao::cancelado, true, true, true, false, false, false, "", espera::vazio, false,
       false, "tovra-app-servico-recuperarxml", 2},
      {"cancelado com resposta vazia", situacao::cancelado, true, true, true, true, false, false,
       "xml_resposta_cancelamento", espera::vazio, false, false, "tovra-app-servico-recuperarxml", 2},
      {"autorizado sem linha", situacao::autorizado, false, false, false, false, false, false, "", espera::vazio, false,
       false, "tovra-app-servico-recuperarxml", 1},
      {"denegado sem linha", situacao::denegado, false, false, false, false, false, false, "", espera::vazio, false,
       false, "tovra-app-servico-recuperarxml", 1},
      {"cancelado sem linha", situacao::cancelado, false, false, false, false, false, false, "", espera::vazio, false,
       false, "tovra-app-servico-recuperarxml", 2},
      {"autorizado com resposta vazia", situacao::autorizado, true, true, false, false, false, false,
       "xml_resposta_autorizacao", espera::vazio, false, false, "tovra-app-servico-recuperarxml", 1},
      {"rejeitado", situacao::rejeitado, true, false, false, false, false, false, "", espera::envio, false, false,
       nullptr, 0},
      {"pendente com carta", situacao::pendente, true, false, false, false, true, true, "", espera::envio, false, true,
       nullptr, 0},
      {"standby", situacao::standby, true, true, false, false, false, false, "", espera::envio, false, false, nullptr,
       0},
      {"registrado sem linha", situacao::registrado, false, false, false, false, false, false, "", espera::vazio, false,
       false, "tovra-app-geral", 1},
      {"enviado com envio vazio", situacao::enviado, true, false, false, false, false, false, "xml_envio_autorizacao",
       espera::vazio, false, false, "tovra-app-geral", 1},
  };
  std::uint32_t n = 200;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ++n;
    const auto k = chave(n);
    const std::string nfe_xml = nfe::nfe_assinada(n);
    std::vector<std::pair<const char*, std::string>> xmls;
    auto por = [&](bool tem, const char* coluna, const std::string& valor) {
      if (!tem) return;
      xmls.emplace_back(coluna, std::string(c.vazios) == coluna ? std::string() : valor);
    };
    por(c.aut, "xml_envio_autorizacao", nfe_xml);
    por(c.resp_aut, "xml_resposta_autorizacao", nfe::protocolo(k));
    por(c.canc, "xml_envio_cancelamento", nfe::evento_assinado(k));
    por(c.resp_canc, "xml_resposta_cancelamento", nfe::ret_lote(nfe::ret_evento(k, "110111")));
    por(c.carta, "xml_envio_cartacorrecao", nfe::env_evento(nfe::evento_assinado(k, true)));
    por(c.resp_carta, "xml_resposta_cartacorrecao", nfe::ret_lote(nfe::ret_evento(k, "110110")));
    guardar(n, c.sit, xmls);

    stack pilha;
    const auto r = recuperar(n, pilha);
    if (c.categoria != nullptr) {
      ASSERT_TRUE(pilha.failed());
      EXPECT_STREQ(pilha.get_category().name(), c.categoria);
      EXPECT_EQ(pilha.get_value(), c.codigo);
      EXPECT_EQ(pilha.size(), 1u);
      EXPECT_TRUE(r.xml_autorizacao.empty() && r.xml_cancelamento.empty() && r.xml_carta_correcao.empty());
      EXPECT_EQ(r.situacao, 0);
      continue;
    }
    ASSERT_FALSE(pilha.failed()) << pilha.get_message();
    EXPECT_EQ(r.situacao, static_cast<std::int32_t>(c.sit));
    if (c.autorizacao == espera::envio) {
      EXPECT_EQ(str(r.xml_autorizacao), nfe_xml);
    } else {
      EXPECT_EQ(nfe::validar(ba(r.xml_autorizacao), "procNFe_v4.00.xsd"), "");
      EXPECT_EQ(nfe::verificar_assinaturas(ba(r.xml_autorizacao)), "");
    }
    EXPECT_EQ(r.xml_cancelamento.empty(), !c.cancelamento);
    if (c.cancelamento) {
      EXPECT_EQ(nfe::validar(ba(r.xml_cancelamento), "procEventoNFe_v1.00.xsd"), "");
      EXPECT_EQ(nfe::verificar_assinaturas(ba(r.xml_cancelamento)), "");
      EXPECT_NE(str(r.xml_cancelamento).find("<tpEvento>110111</tpEvento>"), std::string::npos);
    }
    EXPECT_EQ(r.xml_carta_correcao.empty(), !c.carta_correcao);
    if (c.carta_correcao) {
      EXPECT_EQ(nfe::validar(ba(r.xml_carta_correcao), "procEventoNFe_v1.00.xsd"), "");
      EXPECT_EQ(nfe::verificar_assinaturas(ba(r.xml_carta_correcao)), "");
      EXPECT_NE(str(r.xml_carta_correcao).find("<tpEvento>110110</tpEvento>"), std::string::npos);
    }
  }
}

// The signature check itself catches a rebuilt document whose signed part
// changed.
TEST_F(RecuperarXml, TamperedDistributionFailsTheSignatureCheck) {
  const auto k = chave(300);
  guardar(300, situacao::autorizado,
          {{"xml_envio_autorizacao", nfe::nfe_assinada(300)}, {"xml_resposta_autorizacao", nfe::protocolo(k)}});
  stack pilha;
  auto r = recuperar(300, pilha);
  ASSERT_FALSE(pilha.failed()) << pilha.get_message();
  std::string t = str(r.xml_autorizacao);
  const auto pos = t.find("<natOp>");
  ASSERT_NE(pos, std::string::npos);
  t.insert(pos + 7, "X");
  EXPECT_NE(nfe::verificar_assinaturas(ba(bv(t))), "");
}

// Who asks: the key's CNPJ root must be the company's (checked before any
// database), the company must exist, the document must exist; another
// branch of the same company is served.
TEST_F(RecuperarXml, CompanyAndDocumentChecks) {
  guardar(400, situacao::rejeitado, {{"xml_envio_autorizacao", "<NFe/>"}});
  struct caso {
    const char* nome;
    const char* cnpj;
    std::uint32_t numero;
    const char* categoria;
    int codigo;
  };
  const caso casos[] = {
      {"outra raiz", "99888777000100", 400, "tovra-app-servico-geral", 20},
      {"mesma raiz, empresa não cadastrada", "11222333000262", 400, "tovra-app-servico-geral", 1},
      {"documento inexistente", "11222333000181", 401, "tovra-app-servico-geral", 6},
      {"empresa do documento", "11222333000181", 400, nullptr, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto outro = velk::erp::v10::cnpj::from_string(c.cnpj);
    ASSERT_TRUE(outro.has_value());
    requisicao::recuperar_xml r{chave(c.numero), outro.value()};
    stack pilha;
    const auto resp = numa_thread([&] { return recuperar_xml(r, pilha); });
    if (c.categoria == nullptr) {
      EXPECT_FALSE(pilha.failed()) << pilha.get_message();
      EXPECT_EQ(str(resp.xml_autorizacao), "<NFe/>");
      continue;
    }
    ASSERT_TRUE(pilha.failed());
    EXPECT_STREQ(pilha.get_category().name(), c.categoria);
    EXPECT_EQ(pilha.get_value(), c.codigo);
    EXPECT_EQ(resp.situacao, 0);
  }

  // A branch with the same root, registered, gets the document.
  const auto g = entity::grupo::obter_por_codigo(db, 1, s);
  ASSERT_TRUE(g.has_value()) << s.get_message();
  entity::empresa filial(*g, velk::erp::v10::cnpj::from_string("11222333000262").value());
  ASSERT_TRUE(filial.salvar(db, s)) << s.get_message();
  requisicao::recuperar_xml r{chave(400), filial.get_cnpj()};
  stack pilha;
  const auto resp = numa_thread([&] { return recuperar_xml(r, pilha); });
  EXPECT_FALSE(pilha.failed()) << pilha.get_message();
  EXPECT_EQ(resp.situacao, 16);
}

// The builders on their own: what fails where, and which items survive.
TEST(DistribuicaoXml, BuilderFailures) {
  const auto k = chave(500);
  const std::string evento = nfe::evento_assinado(k);
  const std::string carta = nfe::evento_assinado(k, true);
  const std::string retorno = nfe::ret_lote(nfe::ret_evento(k, "110111"));
  struct caso {
    const char* nome;
    bool evento;
    core::optional<bytes> envio, resposta;
    std::vector<std::pair<std::string, int>> topo;  // newest first
    std::string operacao;
    std::size_t tamanho;  // 0: more than one item
  };
  const caso casos[] = {
      {"autorização sem resposta",
       false,
       bv(nfe::nfe_assinada(500)),
       {},
       {{"tovra-app-servico-recuperarxml", 1}},
       "",
       1},
      {"autorização sem envio", false, {}, bv(nfe::protocolo(k)), {{"tovra-app-servico-recuperarxml", 1}}, "", 1},
      {"evento sem resposta", true, bv(evento), {}, {{"tovra-app-servico-recuperarxml", 2}}, "", 1},
      {"envio que não é XML", false, bv("não é xml"), bv(nfe::protocolo(k)), {{"tovra-app-geral", 1}}, "Load XML", 0},
      {"evento que não é XML", true, bv("<evento"), bv(retorno), {{"tovra-app-geral", 1}}, "Load XML", 0},
      {"resposta que não é de evento",
       true,
       bv(evento),
       bv("<foo xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>"),
       {{"tovra-app-geral", 1}},
       "Load Resposta",
       1},
      {"evento sem informação",
       true,
       bv("<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID1\"/></evento>"),
       bv(retorno),
       {{"tovra-app-geral", 1}},
       "Load Requisição",
       0},
      {"resposta de outra chave",
       true,
       bv(evento),
       bv(nfe::ret_lote(nfe::ret_evento(chave(501), "110111"))),
       {{"tovra-app-geral", 1}},
       "Load Distribuicao",
       0},
      {"protocolo de outra chave",
       false,
       bv(nfe::nfe_assinada(500)),
       bv(nfe::protocolo(chave(501))),
       {{"tovra-app-geral", 1}},
       "Load Distribuicao",
       0},
      {"resposta de lote e requisição de lote",
       true,
       bv(nfe::env_evento(carta)),
       bv(nfe::ret_lote(nfe::ret_evento(k, "110110"))),
       {},
       "",
       0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    stack s;
    const bytes out = c.evento ? detail::construir_xml_distribuicao_evento(c.envio, c.resposta, s)
                               : detail::construir_xml_distribuicao_autorizacao(c.envio, c.resposta, s);
    if (c.topo.empty()) {
      EXPECT_FALSE(s.failed()) << s.get_message();
      EXPECT_EQ(nfe::validar(ba(out), "procEventoNFe_v1.00.xsd"), "");
      EXPECT_EQ(nfe::verificar_assinaturas(ba(out)), "");
      continue;
    }
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(s.failed());
    const auto lidos = itens(s);
    EXPECT_EQ(lidos[0].categoria, c.topo[0].first);
    EXPECT_EQ(lidos[0].codigo, c.topo[0].second);
    EXPECT_EQ(lidos[0].debug_operation, c.operacao);
    if (c.tamanho == 1) {
      EXPECT_EQ(lidos.size(), 1u);
    } else {
      EXPECT_GT(lidos.size(), 1u) << "the library's items stay below";
    }
  }
}

}  // namespace
}  // namespace tovra::app::servico
