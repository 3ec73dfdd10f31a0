#pragma once

#include <mysql.h>

#include <memory>
#include <string>
#include <string_view>

namespace tovra::test {

// Where the private test server runs, from TOVRA_TEST_DB_HOST, _PORT, _USER,
// _PASSWORD and (optionally) _SOCKET, as printed by `scripts/dev-db env`.
struct db_settings {
  std::string host;
  unsigned int port = 0;
  std::string user;
  std::string password;
  std::string socket;
};

// Reads the settings from the environment. A test that needs the database
// must fail, not skip, when they are missing: this throws std::runtime_error
// naming the missing variable, which GoogleTest reports as a failure.
const db_settings& test_db_settings();

struct mysql_closer {
  void operator()(MYSQL* connection) const noexcept;
};
using mysql_ptr = std::unique_ptr<MYSQL, mysql_closer>;

// A connection over TCP to the test server, with `database` selected when it
// is not empty. Throws std::runtime_error with the server's message on failure.
mysql_ptr connect(const db_settings& settings, const std::string& database = {});

// A connection for administrative statements (no database selected).
mysql_ptr admin_connection();

// Runs one statement and discards any result. Throws std::runtime_error with
// the statement and the server's message on failure.
void execute(MYSQL* connection, std::string_view sql);

// Runs one query and gives the first column of its first row as text (empty
// for no row or NULL). Throws as execute does.
std::string query_value(MYSQL* connection, std::string_view sql);

// Whether another session of the server is running a statement that begins
// with `prefix`, as one waiting for a lock does; with `database`, only a
// session on that database (tests running beside it run theirs on others).
bool statement_running(MYSQL* connection, std::string_view prefix, std::string_view database = {});

// A database of its own for one test: named `prefix`_`pid`_`counter`, created
// on construction (dropping a leftover of the same name first) and dropped on
// destruction. `prefix` must be lower-case letters, digits and '_' (at most 32).
class fresh_database {
 public:
  explicit fresh_database(std::string_view prefix = "tovra_test");
  ~fresh_database();

  fresh_database(const fresh_database&) = delete;
  fresh_database& operator=(const fresh_database&) = delete;

  const std::string& name() const noexcept { return name_; }
  const std::string& host() const noexcept { return settings_.host; }
  unsigned int port() const noexcept { return settings_.port; }
  const std::string& user() const noexcept { return settings_.user; }
  const std::string& password() const noexcept { return settings_.password; }
  const db_settings& settings() const noexcept { return settings_; }

  // A new connection with this database selected.
  mysql_ptr connect() const;

 private:
  db_settings settings_;
  std::string name_;
};

}  // namespace tovra::test
