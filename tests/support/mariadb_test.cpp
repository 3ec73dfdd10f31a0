#include "support/mariadb.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra::test {
namespace {

// The number of databases with exactly this name (0 or 1).
int count_databases(MYSQL* connection, const std::string& name) {
  execute(connection, "SELECT 1");  // leaves the connection clean
  const std::string sql = "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + name + "'";
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    ADD_FAILURE() << mysql_error(connection);
    return -1;
  }
  MYSQL_RES* result = mysql_store_result(connection);
  if (result == nullptr) {
    ADD_FAILURE() << mysql_error(connection);
    return -1;
  }
  MYSQL_ROW row = mysql_fetch_row(result);
  const int count = row != nullptr && row[0] != nullptr ? std::stoi(row[0]) : -1;
  mysql_free_result(result);
  return count;
}

TEST(fresh_database, creates_a_private_database_that_round_trips_a_row_and_drops_it) {
  const auto admin = admin_connection();
  std::string name;
  {
    fresh_database db("support_smoke");
    name = db.name();
    EXPECT_EQ(count_databases(admin.get(), name), 1);
    EXPECT_FALSE(db.host().empty());
    EXPECT_NE(db.port(), 0u);

    const auto connection = db.connect();
    execute(connection.get(),
            "CREATE TABLE nota (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, "
            "chave CHAR(44) NOT NULL, valor DECIMAL(15,2) NOT NULL, texto VARCHAR(60)) "
            "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    execute(connection.get(),
            "INSERT INTO nota (chave, valor, texto) VALUES "
            "('35240512345678000190550010000000011000000017', 1234.56, 'Ação ü')");
    EXPECT_EQ(mysql_insert_id(connection.get()), 1u);

    const std::string select = "SELECT id, chave, valor, texto FROM nota";
    ASSERT_EQ(mysql_real_query(connection.get(), select.data(), select.size()), 0) << mysql_error(connection.get());
    MYSQL_RES* result = mysql_store_result(connection.get());
    ASSERT_NE(result, nullptr) << mysql_error(connection.get());
    ASSERT_EQ(mysql_num_rows(result), 1u);
    MYSQL_ROW row = mysql_fetch_row(result);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[0], "1");
    EXPECT_STREQ(row[1], "35240512345678000190550010000000011000000017");
    EXPECT_STREQ(row[2], "1234.56");
    EXPECT_STREQ(row[3], "Ação ü");
    mysql_free_result(result);
  }
  EXPECT_EQ(count_databases(admin.get(), name), 0) << name << " was not dropped";
}

TEST(fresh_database, gives_each_instance_its_own_name) {
  fresh_database first("support_names");
  fresh_database second("support_names");
  EXPECT_NE(first.name(), second.name());
  EXPECT_EQ(first.name().rfind("support_names_", 0), 0u) << first.name();
}

TEST(fresh_database, rejects_a_prefix_that_is_not_a_plain_identifier) {
  for (const char* prefix : {"", "Upper", "semi;colon", "back`tick", "a-b", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_THROW(fresh_database db(prefix), std::invalid_argument) << prefix;
  }
}

TEST(execute, reports_the_statement_and_the_server_message) {
  const auto admin = admin_connection();
  try {
    execute(admin.get(), "SELECT * FROM no_such_database.no_such_table");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("no_such_database.no_such_table"), std::string::npos) << message;
    EXPECT_NE(message.find("doesn't exist"), std::string::npos) << message;
  }
  execute(admin.get(), "SELECT 1");  // the connection is still usable
}

}  // namespace
}  // namespace tovra::test
