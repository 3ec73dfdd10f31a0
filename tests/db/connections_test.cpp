#include "db/connections.h"
#include "db/informacoes_banco.h"
#include "sql/test_url.h"

#include "support/mariadb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using TOVRA::Sql::Error;

std::uint64_t connection_id(TOVRA::Sql::Database& db) {
  Error error;
  auto result = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
  EXPECT_TRUE(result.next(error));
  return result.row().value(QStringLiteral("id")).toULongLong();
}

// The session's own count of administrative commands, pings among them,
// the ping before this plain query included.
std::uint64_t admin_commands(TOVRA::Sql::Database& db) {
  Error error;
  auto result = db.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_admin_commands'"), error);
  EXPECT_TRUE(result.next(error));
  return result.row().value(QStringLiteral("Value")).toULongLong();
}

// One test: the stored URLs are process-wide.
TEST(PerThreadConnections, OpenOnFirstUsePerThreadAndReopenAfterKill) {
  tovra::test::fresh_database fresh{"tovra_conn"};
  Error error;

  // Before start-up stored a URL the open finds no driver.
  std::thread([&] { tovra::app::database::obter_conexao_principal(error); }).join();
  EXPECT_EQ(error.code().value(), 9);

  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh));
  tovra::app::database::definir_url_xml(tovra::test::sql_url(fresh.settings()));

  auto& principal = tovra::app::database::obter_conexao_principal(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(&tovra::app::database::obter_conexao_principal(error), &principal);
  auto& xml = tovra::app::database::obter_conexao_xml(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_NE(&xml, &principal);
  const std::uint64_t id = connection_id(principal);
  EXPECT_NE(connection_id(xml), id);

  TOVRA::Sql::Database* other = nullptr;
  std::uint64_t other_id = 0;
  std::thread([&] {
    Error thread_error;
    other = &tovra::app::database::obter_conexao_principal(thread_error);
    EXPECT_FALSE(thread_error.hasError());
    other_id = connection_id(*other);
  }).join();
  EXPECT_NE(other, &principal);
  EXPECT_NE(other_id, id);

  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "KILL " + std::to_string(id));
  auto& again = tovra::app::database::obter_conexao_principal(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(&again, &principal);
  EXPECT_NE(connection_id(again), id);

  // A server that refuses: the record tells, the next call tries again.
  QUrl refused = tovra::test::sql_url(fresh);
  refused.setPassword(QStringLiteral("errada"));
  tovra::app::database::definir_url_principal(refused);
  tovra::test::execute(admin.get(), "KILL " + std::to_string(connection_id(principal)));
  tovra::app::database::obter_conexao_principal(error);
  ASSERT_EQ(error.code().value(), 12);
  EXPECT_EQ(error.driverError()->code(), QStringLiteral("1045"));
  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh));
  tovra::app::database::obter_conexao_principal(error);
  EXPECT_FALSE(error.hasError());
}

// A later step of a call takes the connection the call fetched without a
// ping while its session looks alive; a session the server ended, or none,
// is fetched (and opened again) as a first use is.
TEST(PerThreadConnections, CallsConnectionTakenAgainWithoutAPing) {
  tovra::test::fresh_database fresh{"tovra_retomar"};
  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh));
  Error error;
  auto& principal = tovra::app::database::obter_conexao_principal(error);
  ASSERT_FALSE(error.hasError());
  const std::uint64_t id = connection_id(principal);

  struct caso {
    const char* nome;
    TOVRA::Sql::Database* da_chamada;
    std::uint64_t pings;
  };
  const caso casos[] = {{"live call connection", &principal, 0}, {"no call connection", nullptr, 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::uint64_t antes = admin_commands(principal);
    auto& tomada = tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, c.da_chamada, error);
    ASSERT_FALSE(error.hasError());
    EXPECT_EQ(&tomada, &principal);
    EXPECT_EQ(admin_commands(tomada) - antes, c.pings + 1);
    EXPECT_EQ(connection_id(tomada), id);
  }

  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "KILL " + std::to_string(id));
  // The server's close reaches the socket a moment after the KILL.
  for (int i = 0; i < 200 && principal.looksAlive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(principal.looksAlive());
  auto& nova = tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, &principal, error);
  ASSERT_FALSE(error.hasError());
  EXPECT_TRUE(nova.looksAlive());
  EXPECT_NE(connection_id(nova), id);
}

TEST(InformacoesBanco, ReportsTheLiveServer) {
  tovra::test::fresh_database fresh{"tovra_info"};
  TOVRA::Sql::Database db;
  Error error;
  ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), error));

  velk::core::v6::result::stack stack;
  stack.push_item(tovra::sql::status_category::instance(), 3);
  // No meta_informacoes: the fourth query fails with the driver's 1146.
  EXPECT_FALSE(tovra::repository::obter_informacoes_banco(db, stack).has_value());
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.get_value(), 12);
  EXPECT_EQ(stack.get_argument_range().at(0).get_value(), "1146");

  // An empty table is no failure.
  db.exec(QStringLiteral("CREATE TABLE meta_informacoes (versao_bd BIGINT UNSIGNED NOT NULL PRIMARY KEY)"), error);
  auto empty = tovra::repository::obter_informacoes_banco(db, stack);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->database_version(), 0u);

  db.exec(QStringLiteral("INSERT INTO meta_informacoes VALUES (20)"), error);
  auto admin = tovra::test::admin_connection();
  auto info = tovra::repository::obter_informacoes_banco(db, stack);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(info->database_version(), 20u);

  auto expect_text = [&](const char* sql) {
    tovra::test::execute(admin.get(), "DO 0");
    Error e;
    auto r = db.exec(QString::fromUtf8(sql), e);
    EXPECT_TRUE(r.next(e));
    return r.row().value(std::size_t{0}).toString().toStdString();
  };
  EXPECT_EQ(std::to_string(info->max_connections()), expect_text("SELECT @@max_connections"));
  EXPECT_EQ(info->mysql_version(), expect_text("SELECT VERSION()"));
  EXPECT_GE(info->active_connections(), 2u);  // this connection and the admin one
  EXPECT_LT(info->max_connections_latency() + info->active_connections_latency() + info->mysql_version_latency() +
                info->database_version_latency(),
            60000u);

  TOVRA::Sql::Database nothing;
  EXPECT_FALSE(tovra::repository::obter_informacoes_banco(nothing, stack).has_value());
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.get_value(), 7);
}

}  // namespace
