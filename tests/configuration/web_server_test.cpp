#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/type/web_server.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;
using web_server = cfg::type::web_server;
using velk::erp::v10::erfb::modelo;

namespace {

std::string arquivo(const std::string& servidores) {
  return R"({"version": 1, "kind": "tovra_web_server", "web_servers": [)" + servidores + "]}";
}

std::string servidor(const char* nome, const std::string& modelo, const std::string& versao,
                     const std::string& servicos) {
  return std::string(R"({"nome": ")") + nome + R"(", "modelo": )" + modelo + R"(, "versao": )" + versao +
         R"(, "servicos": )" + servicos + "}";
}

const std::string endereco = R"({"endpoint": "https://e", "action": "urn:a", "namespace": "urn:n"})";

TEST(configuration_web_server, builder_table) {
  const std::string vazio = servidor("SP", "55", "\"4.00\"", "{}");
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {arquivo(""), ok()},
      {arquivo(vazio + ", " + servidor("SP", "65", "\"4.00\"", "{}") + ", " + servidor("SP", "55", "\"3.10\"", "{}")),
       ok()},
      {arquivo(vazio + ", " + servidor("RS", "55", "\"4.00\"", "{}") + ", " + servidor("MG", "55", "\"4.00\"", "{}") +
               ", " + servidor("SP", "55", "\"4.00\"", R"({"status": {}})")),
       invalido("<doc>.web_servers[3]", 1)},
      {arquivo(servidor("SP", "\"55\"", "\"4.00\"", "{}")), invalido("<doc>.web_servers[0].modelo", 0)},
      {arquivo(servidor("SP", "57", "\"4.00\"", "{}")), parsing("<doc>.web_servers[0].modelo", 2)},
      {arquivo(servidor("SP", "4294967351", "\"4.00\"", "{}")), invalido("<doc>.web_servers[0].modelo", 3)},
      {arquivo(servidor("SP", "55", "\"4.0\"", "{}")), parsing("<doc>.web_servers[0].versao", 2)},
      {arquivo(servidor("SP", "55", "\" 4.00\"", "{}")), parsing("<doc>.web_servers[0].versao", 2)},
      {arquivo(servidor("SP", "55", "4.00", "{}")), invalido("<doc>.web_servers[0].versao", 0)},
      {arquivo(servidor("SP", "55", "\"4.00\"", "[]")), invalido("<doc>.web_servers[0].servicos", 0)},
      {arquivo(R"({"nome": "SP", "modelo": 55, "versao": "4.00"})"), ausente("<doc>.web_servers[0].servicos")},
      {arquivo(R"({"modelo": 55})"), ausente("<doc>.web_servers[0].nome")},
      {arquivo("1"), invalido("<doc>.web_servers[0]", 0)},
      {arquivo(
           servidor("SP", "55", "\"4.00\"", R"({"autorizacao": {"producao": {"endpoint": "e", "namespace": "n"}}})")),
       ausente("<doc>.web_servers[0].servicos.autorizacao.producao.action")},
      {arquivo(servidor(
           "SP", "55", "\"4.00\"",
           R"({"evento": {"homologacao": {"always_async": "sim", "endpoint": "e", "action": "a", "namespace": "n"}}})")),
       invalido("<doc>.web_servers[0].servicos.evento.homologacao.always_async", 0)},
      {arquivo(servidor("SP", "55", "\"4.00\"", R"({"consulta": []})")),
       invalido("<doc>.web_servers[0].servicos.consulta", 0)},
      {R"({"version": 1, "kind": "tovra_web_server", "web_servers": {}})", invalido("<doc>.web_servers", 0)},
      {R"({"version": 2, "kind": "tovra_contingencia"})", kind_diferente()},
      {R"({"version": 2, "kind": "tovra_web_server"})", versao(2)},
  };
  for (const auto& c : casos) {
    web_server registro;
    montar(web_server::montar, c.texto, c.f, registro);
  }
}

TEST(configuration_web_server, servers_in_key_order_with_their_services) {
  const std::string servicos =
      R"({"autorizacao": {"producao": {"always_async": true, "endpoint": "https://p", "action": "urn:p", "namespace": "urn:np"},
                                                   "homologacao": )" +
      endereco + R"(},
                                     "status": {}, "outro": 1})";
  web_server registro;
  ASSERT_TRUE(
      montar(web_server::montar,
             arquivo(servidor("SVRS", "65", "\"4.00\"", "{}") + ", " + servidor("SP", "55", "\"4.00\"", servicos) +
                     ", " + servidor("SP", "55", "\"3.10\"", "{}") + ", " + servidor("S", "65", "\"3.10\"", "{}")),
             ok(), registro));
  std::vector<std::string> ordem;
  for (const auto& s : registro) ordem.push_back(s.nome() + "/" + std::to_string(static_cast<int>(s.versao())));
  EXPECT_EQ(ordem, (std::vector<std::string>{"S/0", "SP/0", "SP/1", "SVRS/1"}));

  const auto& sp = *std::next(registro.begin(), 2);
  EXPECT_EQ(sp.modelo(), modelo::nfe);
  EXPECT_FALSE(sp.consulta().has_value());
  ASSERT_TRUE(sp.status().has_value());
  EXPECT_FALSE(sp.status()->homologacao().has_value());
  EXPECT_FALSE(sp.status()->producao().has_value());
  ASSERT_TRUE(sp.autorizacao().has_value());
  const auto p = *sp.autorizacao()->producao();
  EXPECT_TRUE(p.always_async());
  EXPECT_EQ(p.endpoint(), "https://p");
  EXPECT_EQ(p.action(), "urn:p");
  EXPECT_EQ(p.namespace_url(), "urn:np");
  EXPECT_FALSE(sp.autorizacao()->homologacao()->always_async());

  auto escrito = web_server::gerar(registro);
  ASSERT_TRUE(escrito);
  auto relido = web_server::montar(escrito.value());
  ASSERT_TRUE(relido) << relido.get_error().get_message();
  auto novamente = web_server::gerar(relido.value());
  ASSERT_TRUE(novamente);
  EXPECT_EQ(novamente.value(), escrito.value());
}

TEST(configuration_web_server, grouping_and_merging) {
  web_server::endereco a;
  a.set_endpoint("a");
  web_server::endereco b;
  b.set_endpoint("b");
  web_server::servico s1;
  s1.set_homologacao(a);
  s1.set_producao(a);
  web_server::servico s2;
  s2.set_producao(b);
  s1.agrupar(s2);
  EXPECT_EQ(s1.homologacao()->endpoint(), "a");
  EXPECT_EQ(s1.producao()->endpoint(), "b");

  web_server::servidor x;
  x.set_nome("SP");
  x.set_slot(4, s1);
  web_server::servidor y = x;
  y.set_nome("sp");
  auto r = x.agrupar(y);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_message(), "General Error: Falha ao agrupar lista de web servers");

  web_server um;
  um.inserir(x);
  web_server dois;
  web_server::servidor z;
  z.set_nome("SP");
  z.set_slot(0, s2);
  dois.inserir(z);
  dois.inserir(y);
  ASSERT_TRUE(um.juntar(dois));
  ASSERT_EQ(um.servidores().size(), 2u);
  const auto& sp = *um.begin();
  EXPECT_EQ(sp.nome(), "SP");
  EXPECT_TRUE(sp.consulta().has_value());
  EXPECT_TRUE(sp.autorizacao().has_value());
}

}  // namespace
