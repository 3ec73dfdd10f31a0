#include "support/mariadb.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace tovra::test {

namespace {

std::string required_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) +
                             " is not set: this test needs the private MariaDB. Run scripts/test, or "
                             "scripts/dev-db start and eval \"$(scripts/dev-db env)\" before ctest.");
  }
  return value;
}

db_settings read_settings() {
  db_settings settings;
  settings.host = required_variable("TOVRA_TEST_DB_HOST");
  const std::string port = required_variable("TOVRA_TEST_DB_PORT");
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), settings.port);
  if (error != std::errc{} || end != port.data() + port.size() || settings.port == 0 || settings.port > 65535) {
    throw std::runtime_error("TOVRA_TEST_DB_PORT is not a port number: " + port);
  }
  settings.user = required_variable("TOVRA_TEST_DB_USER");
  settings.password = required_variable("TOVRA_TEST_DB_PASSWORD");
  if (const char* socket = std::getenv("TOVRA_TEST_DB_SOCKET")) {
    settings.socket = socket;
  }
  return settings;
}

bool valid_prefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 32) {
    return false;
  }
  for (const char c : prefix) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

}  // namespace

const db_settings& test_db_settings() {
  static const db_settings settings = read_settings();
  return settings;
}

void mysql_closer::operator()(MYSQL* connection) const noexcept { mysql_close(connection); }

mysql_ptr connect(const db_settings& settings, const std::string& database) {
  mysql_ptr connection{mysql_init(nullptr)};
  if (!connection) {
    throw std::runtime_error("mysql_init failed");
  }
  const unsigned int protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(connection.get(), MYSQL_OPT_PROTOCOL, &protocol);
  const unsigned int timeout = 10;
  mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (mysql_real_connect(connection.get(), settings.host.c_str(), settings.user.c_str(), settings.password.c_str(),
                         database.empty() ? nullptr : database.c_str(), settings.port, nullptr, 0) == nullptr) {
    throw std::runtime_error("cannot connect to the test database at " + settings.host + ":" +
                             std::to_string(settings.port) + " as " + settings.user + ": " +
                             mysql_error(connection.get()));
  }
  return connection;
}

mysql_ptr admin_connection() { return connect(test_db_settings()); }

void execute(MYSQL* connection, std::string_view sql) {
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    throw std::runtime_error("statement failed: " + std::string(sql) + ": " + mysql_error(connection));
  }
  // Drain every result so the connection is ready for the next statement.
  do {
    if (MYSQL_RES* result = mysql_store_result(connection)) {
      mysql_free_result(result);
    }
  } while (mysql_next_result(connection) == 0);
}

std::string query_value(MYSQL* connection, std::string_view sql) {
  if (mysql_real_query(connection, sql.data(), sql.size()) != 0) {
    throw std::runtime_error("query failed: " + std::string(sql) + ": " + mysql_error(connection));
  }
  MYSQL_RES* result = mysql_store_result(connection);
  MYSQL_ROW row = result != nullptr ? mysql_fetch_row(result) : nullptr;
  const unsigned long* lengths = row != nullptr ? mysql_fetch_lengths(result) : nullptr;
  std::string value = row != nullptr && row[0] != nullptr ? std::string(row[0], lengths[0]) : std::string();
  if (result != nullptr) mysql_free_result(result);
  return value;
}

bool statement_running(MYSQL* connection, std::string_view prefix, std::string_view database) {
  std::string sql =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND INFO LIKE '" +
      std::string(prefix) + "%'";
  if (!database.empty()) sql += " AND DB = '" + std::string(database) + "'";
  return query_value(connection, sql) != "0";
}

fresh_database::fresh_database(std::string_view prefix) : settings_(test_db_settings()) {
  if (!valid_prefix(prefix)) {
    throw std::invalid_argument("fresh_database prefix must be 1 to 32 of [a-z0-9_]: " + std::string(prefix));
  }
  static std::atomic<unsigned int> counter{0};
  name_ = std::string(prefix) + '_' + std::to_string(::getpid()) + '_' + std::to_string(counter++);
  const auto admin = tovra::test::connect(settings_);
  execute(admin.get(), "DROP DATABASE IF EXISTS `" + name_ + "`");
  execute(admin.get(), "CREATE DATABASE `" + name_ + "`");
}

fresh_database::~fresh_database() {
  try {
    const auto admin = tovra::test::connect(settings_);
    execute(admin.get(), "DROP DATABASE IF EXISTS `" + name_ + "`");
  } catch (const std::exception& error) {
    std::cerr << "cannot drop test database " << name_ << ": " << error.what() << '\n';
  }
}

mysql_ptr fresh_database::connect() const { return tovra::test::connect(settings_, name_); }

}  // namespace tovra::test
