// The state an event names is the document's, the one in its key, whatever
// the company's state is now: a company corrected from SP to AM after it
// issued an SP document still has its events registered at SP.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ambiente.h"
#include "operacoes.h"

namespace tovra::test::evento {
namespace {

// The text of every element of that name in the XML, in order.
std::vector<std::string> valores(const std::string& xml, const std::string& elemento) {
  std::vector<std::string> r;
  const std::regex padrao("<" + elemento + ">([^<]*)</" + elemento + ">");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), padrao); it != std::sregex_iterator(); ++it)
    r.push_back((*it)[1].str());
  return r;
}

class estado_documento : public testing::Test {
 protected:
  void TearDown() override { m.executar("UPDATE empresa SET uf = 'SP' WHERE cnpj = '" + m.cnpj.to_string() + "'"); }

  // The event requests of the key the double saw.
  std::vector<std::string> vistos(const velk::erp::v10::erfb::chave_acesso& chave) {
    std::vector<std::string> r;
    for (const auto& q : m.sefaz().requisicoes())
      if (q.servico == sefaz::servico::evento && q.conteudo.find(mundo::texto(chave)) != std::string::npos)
        r.push_back(q.conteudo);
    return r;
  }

  mundo& m = mundo::obter();
};

TEST_F(estado_documento, eventos_de_empresa_movida_de_estado_levam_o_estado_da_chave) {
  struct caso {
    operacao op;
    const char* orgao;  // cOrgao: where the event is registered
    std::vector<std::string> orgao_autor;
  };
  const caso casos[] = {
      {carta(), "35", {}},
      {insucesso(), "35", {"35"}},
      {cancelamento(), "35", {"35"}},
      // Registered at the national environment; its author is the issuer.
      {ator(), "91", {"35"}},
  };
  // The company was of SP when it issued the documents, and AM is on record
  // now; a state text that is no state at all changes nothing either.
  for (const char* uf : {"AM", "XX"}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.op.nome) + " with the company at " + uf);
      m.executar("UPDATE empresa SET uf = 'SP' WHERE cnpj = '" + m.cnpj.to_string() + "'");
      const auto chave = m.nova_chave();
      c.op.preparar(chave);
      m.sefaz().registrar_autorizada(mundo::texto(chave));
      m.executar("UPDATE empresa SET uf = '" + std::string(uf) + "' WHERE cnpj = '" + m.cnpj.to_string() + "'");

      const resultado r = c.op.executar(chave);

      EXPECT_EQ(r.codigo, 135) << r.motivo << " " << descrever(r.pilha);
      EXPECT_FALSE(r.pilha.failed()) << descrever(r.pilha);
      const auto pedidos = vistos(chave);
      ASSERT_EQ(pedidos.size(), 1u);
      EXPECT_EQ(valores(pedidos[0], "cOrgao"), std::vector<std::string>{c.orgao});
      EXPECT_EQ(valores(pedidos[0], "cOrgaoAutor"), c.orgao_autor);
      // What is stored as sent is what went.
      EXPECT_EQ(valores(bytes(c.op.xml_envio(chave)), "cOrgaoAutor"), c.orgao_autor);
    }
  }
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

}  // namespace
}  // namespace tovra::test::evento
