#include <gtest/gtest.h>

#include <string>

#include "configuration/database_type.h"
#include "configuration/error.h"
#include "configuration/kind.h"
#include "configuration/leitores.h"
#include "configuration/tipo_servico.h"
#include "configuration/type/database.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
namespace json = velk::json::v6;
using namespace tovra::test::configuracao;

namespace {

TEST(configuration_kind, texts_convert_both_ways_for_all_thirteen) {
  const char* textos[] = {"database",
                          "log",
                          "proxy",
                          "tovra_backup",
                          "tovra_cancelamento",
                          "tovra_contingencia",
                          "tovra_uf",
                          "tovra_web_server",
                          "tovra_service",
                          "xml_exporter_api_authorization",
                          "xml_exporter_api_login",
                          "xml_exporter_api_url",
                          "xml_exporter_service"};
  const char* arquivos[] = {"database.json",
                            "log.json",
                            "proxy.json",
                            "backup.json",
                            "cancelamento.json",
                            "contingencia.json",
                            "uf.json",
                            "web_server.json",
                            "tovra_service.json",
                            "api_authorization.json",
                            "api_login.json",
                            "api_url.json",
                            "xml_exporter_service.json"};
  for (int i = 0; i < 13; ++i) {
    char buffer[30];
    std::size_t tamanho = sizeof buffer;
    ASSERT_EQ(cfg::to_chars(buffer, tamanho, static_cast<cfg::kind>(i)), 0);
    EXPECT_EQ(std::string(buffer, tamanho), textos[i]);
    cfg::kind k{};
    EXPECT_EQ(cfg::from_chars(k, textos[i]), 0);
    EXPECT_EQ(k, static_cast<cfg::kind>(i));
    EXPECT_EQ(cfg::nome_arquivo(k), arquivos[i]);
  }
  for (const char* ruim : {"Database", "log ", "", "tovra_UF", "xml_exporter"}) {
    cfg::kind k{};
    EXPECT_EQ(cfg::from_chars(k, ruim), 3) << ruim;
  }
  char pequeno[29];
  std::size_t tamanho = sizeof pequeno;
  EXPECT_EQ(cfg::to_chars(pequeno, tamanho, cfg::kind::log), 1);
  EXPECT_EQ(tamanho, 30u);
  char buffer[30];
  tamanho = sizeof buffer;
  EXPECT_EQ(cfg::to_chars(buffer, tamanho, static_cast<cfg::kind>(13)), 3);
}

TEST(configuration_tipo_servico, texts_convert_both_ways) {
  const char* textos[] = {"autorizacao",  "cancelamento", "consulta",         "consulta_recibo", "carta_correcao",
                          "inutilizacao", "insucesso",    "ator_interessado", "evento_ibs_cbs"};
  for (int i = 0; i < 9; ++i) {
    char buffer[32];
    std::size_t tamanho = sizeof buffer;
    ASSERT_EQ(cfg::to_chars(buffer, tamanho, static_cast<cfg::tipo_servico>(i)), 0);
    EXPECT_EQ(std::string(buffer, tamanho), textos[i]);
    cfg::tipo_servico s{};
    EXPECT_EQ(cfg::from_chars(s, textos[i]), 0);
    EXPECT_EQ(s, static_cast<cfg::tipo_servico>(i));
  }
  char curto[8];
  std::size_t tamanho = sizeof curto;
  EXPECT_EQ(cfg::to_chars(curto, tamanho, cfg::tipo_servico::autorizacao), 1);
  EXPECT_EQ(tamanho, 11u);
  tamanho = sizeof curto;
  EXPECT_EQ(cfg::to_chars(curto, tamanho, static_cast<cfg::tipo_servico>(9)), 3);
  cfg::tipo_servico s{};
  EXPECT_EQ(cfg::from_chars(s, "Autorizacao"), 3);
}

TEST(configuration_database_type, text_needs_seven_bytes) {
  char buffer[7];
  std::size_t tamanho = 6;
  EXPECT_EQ(cfg::to_chars(buffer, tamanho, cfg::database_type::xml), 1);
  EXPECT_EQ(tamanho, 7u);
  tamanho = 7;
  ASSERT_EQ(cfg::to_chars(buffer, tamanho, cfg::database_type::data), 0);
  EXPECT_EQ(std::string(buffer, tamanho), "data");
  tamanho = 7;
  ASSERT_EQ(cfg::to_chars(buffer, tamanho, cfg::database_type::xml), 0);
  EXPECT_EQ(std::string(buffer, tamanho), "xml");
  tamanho = 7;
  EXPECT_EQ(cfg::to_chars(buffer, tamanho, static_cast<cfg::database_type>(2)), 3);
}

// The fixed order of every builder (load, version, kind, kind check, version
// check), through the database builder.
TEST(configuration_builder, checks_in_order_and_reports_the_first_failure) {
  struct caso {
    const char* texto;
    falha f;
  };
  const caso casos[] = {
      {"not json", geral()},
      {"", geral()},
      {"[1]", invalido("<doc>", 0)},
      {"{}", ausente("<doc>.version")},
      {R"({"kind": "database"})", ausente("<doc>.version")},
      {R"({"version": "1", "kind": "database"})", invalido("<doc>.version", 0)},
      {R"({"version": -1, "kind": "database"})", invalido("<doc>.version", 3)},
      {R"({"version": 4294967296, "kind": "database"})", invalido("<doc>.version", 3)},
      {R"({"version": 1.5, "kind": "database"})", invalido("<doc>.version", 3)},
      {R"({"version": 1, "version": 1, "kind": "database"})", invalido("<doc>.version", 1)},
      {R"({"version": 1})", ausente("<doc>.kind")},
      {R"({"version": 1, "kind": 0})", invalido("<doc>.kind", 0)},
      {R"({"version": 1, "kind": "Database"})", kind_desconhecido()},
      {R"({"version": 1, "kind": "log"})", kind_diferente()},
      {R"({"version": 9, "kind": "log"})", kind_diferente()},
      {R"({"version": 2, "kind": "database"})", versao(2)},
      {R"({"version": 4294967295, "kind": "database"})", versao(4294967295)},
  };
  for (const auto& c : casos) {
    cfg::type::database registro;
    montar(cfg::type::database::montar, c.texto, c.f, registro);
  }
}

TEST(configuration_builder, not_json_message_carries_the_parser_message) {
  auto r = cfg::type::database::montar(bytes("{\"version\": 1,"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_message(), "General Error: Missing a name for object member. (offset 14)");
}

TEST(configuration_readers, list_of_times_and_service_names) {
  json::document d;
  velk::core::v6::result::stack rs;
  ASSERT_TRUE(d.load(R"({"h": ["08:00", "23:59:59", 7], "i": ["25:00"], "e": [], "s": "Cancelamento",
                          "t": "insucesso", "x": {}})",
                     rs));
  const json::value& raiz = d.get_value();

  auto h = cfg::obter_lista_horarios("<doc>", "h", raiz);
  ASSERT_FALSE(h);
  verificar(h.get_error(), invalido("<doc>.h[2]", 0));
  auto i = cfg::obter_lista_horarios("<doc>", "i", raiz);
  ASSERT_FALSE(i);
  verificar(i.get_error(), invalido("<doc>.i[0]", 2));
  auto e = cfg::obter_lista_horarios("<doc>", "e", raiz);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e.value().empty());
  auto x = cfg::obter_lista_horarios("<doc>", "x", raiz);
  ASSERT_FALSE(x);
  verificar(x.get_error(), invalido("<doc>.x", 0));

  auto s = cfg::converter_tipo_servico("<doc>.s", *raiz.get_object()->find("s"));
  ASSERT_FALSE(s);
  verificar(s.get_error(), parsing("<doc>.s", 2));
  EXPECT_EQ(s.get_error().get_message(), "Valor inválido: <doc>.s");
  auto t = cfg::converter_tipo_servico("<doc>.t", *raiz.get_object()->find("t"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t.value(), cfg::tipo_servico::insucesso);
}

TEST(configuration_errors, messages) {
  namespace cerr = cfg::error;
  EXPECT_EQ(cerr::parsing_failure(0, "<doc>.a").message(), "Tipo do campo difere do esperado: <doc>.a");
  EXPECT_EQ(cerr::parsing_failure(1, "<doc>.a").message(), "Campo não encontrado: <doc>.a");
  EXPECT_EQ(cerr::parsing_failure(3, "<doc>.a").message(), "Erro ao converter valor do campo: <doc>.a");
  EXPECT_EQ(cerr::parsing_failure(7, "<doc>.a").message(),
            "Erro desconhecido: tovra::configuration::error::parsing_failure::code(7): <doc>.a");
  EXPECT_EQ(cfg::type::error::file(4).message(), "Arquivo é maior que o permitido");
  EXPECT_EQ(cfg::type::error::file(5).message(), "Erro desconhecido: tovra::configuration::type::error::file::code(5)");
  EXPECT_EQ(cerr::general_error("x").message(), "General Error: x");
}

}  // namespace
