#include <gtest/gtest.h>

#include <string>

#include "configuration/type/log.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;
namespace vlog = velk::log::v6;

namespace {

std::string arquivo(const std::string& backends, const std::string& rules) {
  return R"({"version": 1, "kind": "log", "backends": )" + backends + R"(, "rules": )" + rules + "}";
}

TEST(configuration_log, builder_table) {
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {arquivo("[]", "{}"), ok()},
      {arquivo(R"(["console", "console"])", "{}"), invalido("<doc>.backends[1]", 1)},
      {arquivo(R"(["console", 2])", "{}"), invalido("<doc>.backends[1]", 0)},
      {arquivo(R"(["papel"])", "{}"), invalido("<doc>.backends[0]", 2)},
      {arquivo(R"("console")", "{}"), invalido("<doc>.backends", 0)},
      {arquivo("[]", R"({"tovra": 1})"), invalido("<doc>.rules.tovra", 0)},
      {arquivo("[]", R"({"tovra": "verbose"})"), invalido("<doc>.rules.tovra", 2)},
      {arquivo("[]", R"({"tovra": "debug", "tovra.dfe": "error", "tovra": "warning"})"),
       invalido("<doc>.rules.tovra", 1)},
      {arquivo("[]", "[]"), invalido("<doc>.rules", 0)},
      {R"({"version": 1, "kind": "log", "rules": {}})", ausente("<doc>.backends")},
      {R"({"version": 1, "kind": "log", "backends": []})", ausente("<doc>.rules")},
      {R"({"version": 1, "kind": "log", "backends": [1]})", invalido("<doc>.backends[0]", 0)},
      {R"({"version": 2, "kind": "log"})", versao(2)},
      {R"({"version": 1, "kind": "proxy"})", kind_diferente()},
  };
  for (const auto& c : casos) {
    cfg::type::log registro;
    if (!montar(cfg::type::log::montar, c.texto, c.f, registro)) continue;
    EXPECT_TRUE(registro.backends().empty());
    EXPECT_TRUE(registro.rules().empty());
  }
}

TEST(configuration_log, backends_and_rules_of_the_file) {
  cfg::type::log registro;
  ASSERT_TRUE(montar(
      cfg::type::log::montar,
      arquivo(R"(["daemon", "console"])",
              R"({"tovra": "information", "tovra.dfe.serverservice": "debug", "nenhuma.categoria": "critical"})"),
      ok(), registro));
  EXPECT_EQ(registro.backends(), (std::set<vlog::backend>{vlog::backend::console, vlog::backend::daemon}));
  const auto rules = registro.rules();
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules.at("tovra").get_level(), vlog::level::information);
  EXPECT_EQ(rules.at("tovra.dfe.serverservice").get_level(), vlog::level::debug);
  EXPECT_EQ(rules.at("nenhuma.categoria").get_level(), vlog::level::critical);
}

}  // namespace
