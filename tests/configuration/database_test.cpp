#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "configuration/type/database.h"
#include "configuration/type/proxy.h"
#include "velk/configuration/util.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;

namespace {

const std::string main_ok =
    R"("main_database": {"host": "db", "port": 3306, "name": "tovra", "user": "u", "password": "czNuaGE="})";
const std::string xml_ok =
    R"("xml_database": {"host": "", "port": 65535, "name": "", "user": "x", "password": "", "type": "ignored"})";

std::string arquivo(const std::string& membros) { return R"({"version": 1, "kind": "database", )" + membros + "}"; }

TEST(configuration_database, builder_table) {
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {arquivo(main_ok + ", " + xml_ok), ok()},
      {arquivo(main_ok), ausente("<doc>.xml_database")},
      {arquivo(xml_ok), ausente("<doc>.main_database")},
      {arquivo(R"("main_database": [], )" + xml_ok), invalido("<doc>.main_database", 0)},
      {arquivo(R"("main_database": {"host": "db", "name": "n", "user": "u", "password": ""}, )" + xml_ok),
       ausente("<doc>.main_database.port")},
      {arquivo(R"("main_database": {"host": "db", "port": -1, "name": "n", "user": "u", "password": ""}, )" + xml_ok),
       invalido("<doc>.main_database.port", 3)},
      // A port the connection would drop for the default 3306 is refused when read.
      {arquivo(R"("main_database": {"host": "db", "port": 65536, "name": "n", "user": "u", "password": ""}, )" +
               xml_ok),
       invalido("<doc>.main_database.port", 3)},
      {arquivo(main_ok + R"(, "xml_database": {"host": "h", "port": 70000, "name": "n", "user": "u", "password": ""})"),
       invalido("<doc>.xml_database.port", 3)},
      {arquivo(main_ok +
               R"(, "xml_database": {"host": "h", "port": 4294967295, "name": "n", "user": "u", "password": ""})"),
       invalido("<doc>.xml_database.port", 3)},
      {arquivo(main_ok + R"(, "xml_database": {"host": 1, "port": 1, "name": "n", "user": "u", "password": ""})"),
       invalido("<doc>.xml_database.host", 0)},
      {arquivo(main_ok + R"(, "xml_database": {"host": "h", "port": 1, "name": "n", "user": "u"})"),
       ausente("<doc>.xml_database.password")},
      {R"({"version": 2, "kind": "database"})", versao(2)},
      {R"({"version": 1, "kind": "log"})", kind_diferente()},
  };
  for (const auto& c : casos) {
    cfg::type::database registro;
    if (!montar(cfg::type::database::montar, c.texto, c.f, registro)) continue;
    const auto m = registro.main_database();
    EXPECT_EQ(m.host(), "db");
    EXPECT_EQ(m.port(), 3306u);
    EXPECT_EQ(m.name(), "tovra");
    EXPECT_EQ(m.user(), "u");
    EXPECT_EQ(m.password(), "s3nha");
    EXPECT_EQ(m.database_type(), cfg::database_type::data);
    const auto x = registro.xml_database();
    EXPECT_EQ(x.port(), 65535u);
    EXPECT_EQ(x.host(), "");
    EXPECT_EQ(x.database_type(), cfg::database_type::xml);
  }
}

// "opt_max_conexoes" of an entry: absent, the server's default; present, at
// least one session and at most 10,000.
TEST(configuration_database, max_conexoes_table) {
  struct caso {
    const char* membro;
    falha f;
    std::optional<std::uint32_t> limite;
  };
  const caso casos[] = {
      {"", ok(), std::nullopt},
      {R"(, "opt_max_conexoes": 1)", ok(), 1},
      {R"(, "opt_max_conexoes": 10000)", ok(), 10000},
      {R"(, "opt_max_conexoes": 0)", invalido("<doc>.xml_database.opt_max_conexoes", 3), std::nullopt},
      {R"(, "opt_max_conexoes": 10001)", invalido("<doc>.xml_database.opt_max_conexoes", 3), std::nullopt},
      {R"(, "opt_max_conexoes": -4)", invalido("<doc>.xml_database.opt_max_conexoes", 3), std::nullopt},
      {R"(, "opt_max_conexoes": 2.5)", invalido("<doc>.xml_database.opt_max_conexoes", 3), std::nullopt},
      {R"(, "opt_max_conexoes": "8")", invalido("<doc>.xml_database.opt_max_conexoes", 0), std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.membro);
    const std::string texto =
        arquivo(main_ok + R"(, "xml_database": {"host": "h", "port": 1, "name": "n", "user": "u", )" +
                R"("password": "")" + c.membro + "}");
    cfg::type::database registro;
    if (!montar(cfg::type::database::montar, texto, c.f, registro)) continue;
    EXPECT_EQ(registro.xml_database().opt_max_conexoes(), c.limite);
    EXPECT_EQ(registro.main_database().opt_max_conexoes(), std::nullopt);
  }
}

TEST(configuration_database, writer_round_trip_keeps_the_password_encoded_in_the_file) {
  cfg::type::database_connection main;
  main.set_host("127.0.0.1");
  main.set_port(3307);
  main.set_name("tovra");
  main.set_user("tovra");
  main.set_password("p@ss \"word\"");
  cfg::type::database_connection xml = main;
  xml.set_name("tovra_xml");
  xml.set_database_type(cfg::database_type::xml);
  xml.set_opt_max_conexoes(12);
  cfg::type::database registro;
  registro.set_main_database(main);
  registro.set_xml_database(xml);

  auto bytes = cfg::type::database::gerar(registro);
  ASSERT_TRUE(bytes);
  const std::string texto = bytes.value().to_string();
  EXPECT_EQ(texto.find("p@ss"), std::string::npos);
  EXPECT_NE(texto.find(velk::configuration::v5::util::encode("p@ss \"word\"")), std::string::npos);
  auto lido = cfg::type::database::montar(bytes.value());
  ASSERT_TRUE(lido) << lido.get_error().get_message();
  EXPECT_EQ(lido.value(), registro);
}

std::string proxy(const std::string& membros) { return R"({"version": 1, "kind": "proxy", )" + membros + "}"; }

TEST(configuration_proxy, builder_table) {
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {proxy(R"("host": "px", "port": 3128, "user": "", "password": "c2VncmVkbw==")"), ok()},
      {proxy(R"("host": "px", "port": 70000, "user": "", "password": "c2VncmVkbw==")"), ok()},
      {proxy(R"("host": "px", "port": -1, "user": "", "password": "")"), invalido("<doc>.port", 3)},
      {proxy(R"("host": "px", "port": 4294967296, "user": "", "password": "")"), invalido("<doc>.port", 3)},
      {proxy(R"("host": "px", "port": "3128", "user": "", "password": "")"), invalido("<doc>.port", 0)},
      {proxy(R"("host": "px", "port": 3128, "password": "")"), ausente("<doc>.user")},
      {R"({"version": 1, "kind": "database"})", kind_diferente()},
      {R"({"version": 2, "kind": "proxy"})", versao(2)},
      {R"({"version": "1", "kind": "proxy"})", invalido("<doc>.version", 0)},
  };
  for (const auto& c : casos) {
    cfg::type::proxy registro;
    if (!montar(cfg::type::proxy::montar, c.texto, c.f, registro)) continue;
    EXPECT_EQ(registro.host(), "px");
    EXPECT_EQ(registro.user(), "");
    EXPECT_EQ(registro.password(), "segredo");
  }
}

TEST(configuration_proxy, writer_round_trip) {
  cfg::type::proxy registro;
  registro.set_host("proxy.local");
  registro.set_port(8080);
  registro.set_user("eu");
  registro.set_password("çenha");
  auto bytes = cfg::type::proxy::gerar(registro);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value().to_string().find("enha"), std::string::npos);
  auto lido = cfg::type::proxy::montar(bytes.value());
  ASSERT_TRUE(lido) << lido.get_error().get_message();
  EXPECT_EQ(lido.value(), registro);
}

}  // namespace
