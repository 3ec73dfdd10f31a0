#include "db/info_status.h"
#include "db/tables.h"
#include "db/updater_status.h"
#include "db/upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tovra::configuration::database_type;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
namespace updater_status = tovra::db::updater::status;
namespace info_status = tovra::db::info::status;

std::vector<std::string> names(const stack& s) {
  std::vector<std::string> out;
  for (const auto& argument : s.get_argument_range()) {
    out.push_back(argument.get_name() + "=" + argument.get_value());
  }
  return out;
}

TEST(UpdaterCategory, MessagesAndArguments) {
  const auto& category = updater_status::result_category::instance();
  EXPECT_STREQ(category.name(), "tovra-db-updater-result_category");
  EXPECT_STREQ(category.message(12), "O banco de dados está desatualizado");

  stack s;
  push<updater_status::result_category, 11>(s, database_type::data, std::uint64_t{21}, std::uint64_t{20});
  EXPECT_EQ(names(s), (std::vector<std::string>{"tovra::configuration::database_type=data", "current version=21",
                                                "latest version=20"}));

  s.reset();
  push<updater_status::result_category, 4>(s, database_type::xml, TOVRA::Sql::Error(7));
  EXPECT_EQ(names(s), (std::vector<std::string>{"tovra::configuration::database_type=xml",
                                                "error_message=Não conectado ao banco de dados",
                                                "dbupdater_category=TOVRA SQL", "dbupdater_value=7"}));

  s.reset();
  push<updater_status::result_category, 4>(s, database_type::data,
                                           TOVRA::Sql::Error(12, TOVRA::Sql::DriverError("2003", "HY000", "recusada")));
  EXPECT_EQ(names(s).size(), 7u);
  EXPECT_EQ(names(s).back(), "dbupdater_driver_sqlstate=HY000");

  s.reset();
  push<updater_status::result_category, 9>(s);
  EXPECT_TRUE(s.get_argument_range().empty());

  // A step that stopped: without a failed statement, and with one.
  s.reset();
  push<updater_status::result_category, 21>(s, database_type::xml, std::uint64_t{4}, std::string(),
                                            TOVRA::Sql::Error());
  EXPECT_EQ(names(s), (std::vector<std::string>{"tovra::configuration::database_type=xml", "version=4"}));
  s.reset();
  push<updater_status::result_category, 21>(s, database_type::data, std::uint64_t{25}, std::string("ALTER TABLE x"),
                                            TOVRA::Sql::Error(7));
  EXPECT_EQ(names(s),
            (std::vector<std::string>{"tovra::configuration::database_type=data", "version=25",
                                      "statement=ALTER TABLE x", "error_message=Não conectado ao banco de dados",
                                      "dbupdater_category=TOVRA SQL", "dbupdater_value=7"}));
  EXPECT_STREQ(category.message(21),
               "Passo de atualização do banco não concluído; a próxima inicialização tentará de novo");
  // A creation that stopped: the same without a version.
  s.reset();
  push<updater_status::result_category, 22>(s, database_type::xml, std::string("CREATE TABLE x"), TOVRA::Sql::Error(7));
  EXPECT_EQ(names(s), (std::vector<std::string>{"tovra::configuration::database_type=xml", "statement=CREATE TABLE x",
                                                "error_message=Não conectado ao banco de dados",
                                                "dbupdater_category=TOVRA SQL", "dbupdater_value=7"}));
  EXPECT_STREQ(category.message(22), "Criação do banco não concluída; a próxima inicialização tentará de novo");
  EXPECT_DEATH(category.message(23), "");
}

TEST(UpgradeStatementCategory, CodesOneAndTwoDifferInTheirArguments) {
  const auto& category = info_status::result_category::instance();
  EXPECT_STREQ(category.name(), "tovra-db-info-result_category");
  EXPECT_STREQ(category.message(1), category.message(2));

  stack s;
  push<info_status::result_category, 1>(s, database_type::data, std::string("Adicionar a tabela 'rejeicao_nfe'"));
  EXPECT_EQ(names(s), (std::vector<std::string>{"tovra::configuration::database_type=data",
                                                "message=Adicionar a tabela 'rejeicao_nfe'"}));
  s.reset();
  push<info_status::result_category, 9>(s, database_type::xml, std::uint64_t{2}, std::string("meta_informacoes"),
                                        TOVRA::Sql::Error(7));
  EXPECT_EQ(names(s),
            (std::vector<std::string>{"tovra::configuration::database_type=xml", "version=2", "table=meta_informacoes",
                                      "error_message=Não conectado ao banco de dados", "dbupdater_category=TOVRA SQL",
                                      "dbupdater_value=7"}));
  EXPECT_DEATH(category.message(0), "");
  EXPECT_DEATH(category.message(12), "");
}

TEST(SchemaLists, VersionsAndTableOrder) {
  EXPECT_EQ(tovra::db::get_lastest_database_version(database_type::data), 31u);
  EXPECT_EQ(tovra::db::get_lastest_database_version(database_type::xml), 10u);
  EXPECT_EQ(tovra::db::get_upgrade_list(database_type::data).size(), 30u);
  EXPECT_EQ(tovra::db::get_upgrade_list(database_type::data).begin()->first, 2u);
  EXPECT_EQ(tovra::db::get_upgrade_list(database_type::xml).size(), 9u);

  const auto data = tovra::db::get_table_list(database_type::data);
  ASSERT_EQ(data.size(), 21u);
  EXPECT_EQ(data.front().first, "grupo");
  EXPECT_EQ(data.back().first, "sequencial_cancelamento_evento");
  const auto xml = tovra::db::get_table_list(database_type::xml);
  ASSERT_EQ(xml.size(), 11u);
  // The XML version table first: one that holds no row tells a creation cut
  // off from a database of version 1, which lacks the table.
  EXPECT_EQ(xml.front().first, "meta_informacoes");
  EXPECT_EQ(xml[1].first, "doce_xml");
  EXPECT_EQ(xml.back().first, "doce_atualizar_previsao_entrega_xml");
  EXPECT_EXIT(tovra::db::get_table_list(static_cast<database_type>(2)), testing::ExitedWithCode(1),
              "BUG FOUND! UNREACHABLE: tovra::db::get_table_list");
}

}  // namespace
