#include "sql/database.h"

#include "sql/driver_manager.h"

#include <stdexcept>
#include <utility>

namespace TOVRA::Sql {

namespace {

// The result-stack form of a call: the stack ends up empty on success and
// holding exactly the one SQL item on failure.
template <class Call>
auto withStack(velk::core::v6::result::stack& stack, Call&& call) {
  stack.reset();
  Error error;
  auto answer = call(error);
  if (error.hasError()) {
    stack = tovra::sql::to_result_stack(error);
  }
  return answer;
}

}  // namespace

DriverException::DriverException(const std::string& what) : std::runtime_error(what) {}
DriverException::DriverException(const char* what) : std::runtime_error(what) {}

// Result

Result::Result(std::unique_ptr<detail::DriverResult> result) : m_result(std::move(result)) {}
Result::Result(Result&& other) noexcept : m_result(std::move(other.m_result)), m_failure(std::move(other.m_failure)) {}

Result& Result::operator=(Result&& other) noexcept {
  std::swap(m_result, other.m_result);
  other.m_result.reset();
  m_failure = std::move(other.m_failure);
  other.m_failure.clear();
  return *this;
}

Result Result::failed(const Error& failure) {
  Result result;
  result.m_failure = failure;
  return result;
}

bool Result::next(Error& error) {
  error.clear();
  if (!m_result) {
    error = m_failure;
    return false;
  }
  return m_result->next(error);
}

bool Result::next(velk::core::v6::result::stack& stack) {
  return withStack(stack, [this](Error& error) { return next(error); });
}

std::uint64_t Result::numRowsAffected() { return m_result ? m_result->numRowsAffected() : 0; }
std::uint64_t Result::lastInsertId() { return m_result ? m_result->lastInsertId() : 0; }
std::size_t Result::fieldCount() { return m_result ? m_result->fieldCount() : 0; }

Field Result::field(std::size_t position) {
  if (!m_result) {
    throw std::out_of_range("There is no field in the resultset");
  }
  return m_result->field(position);
}

Row Result::row() { return m_result ? m_result->row() : Row(); }

// PreparedStatement

PreparedStatement::PreparedStatement(std::unique_ptr<detail::DriverPreparedStatement> statement)
    : m_statement(std::move(statement)) {}

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept : m_statement(std::move(other.m_statement)) {}

PreparedStatement& PreparedStatement::operator=(PreparedStatement&& other) noexcept {
  m_statement = std::move(other.m_statement);
  return *this;
}

bool PreparedStatement::bindValue(const QString& name, const Value& value, Error& error) {
  if (!m_statement) {
    error.set(7);
    return false;
  }
  return m_statement->bindValue(name, value, error);
}

bool PreparedStatement::bindValue(const QString& name, const Value& value, velk::core::v6::result::stack& stack) {
  return withStack(stack, [&](Error& error) { return bindValue(name, value, error); });
}

Result PreparedStatement::execute(Error& error) {
  if (!m_statement) {
    error.set(7);
    return Result::failed(error);
  }
  // A failure the record held before is not this run's.
  Error failure;
  auto result = m_statement->execute(failure);
  if (failure.hasError()) {
    error = failure;
    return Result::failed(failure);
  }
  return Result(std::move(result));
}

Result PreparedStatement::execute(velk::core::v6::result::stack& stack) {
  return withStack(stack, [this](Error& error) { return execute(error); });
}

// Database

Database::Database(Database&& other) noexcept : m_database(std::move(other.m_database)) {}

Database& Database::operator=(Database&& other) noexcept {
  std::swap(m_database, other.m_database);
  other.m_database.reset();
  return *this;
}

bool Database::open(const QUrl& url, Error& error) {
  error.clear();
  if (m_database) {
    const bool inTransaction = m_database->inTransaction();
    const bool live = m_database->ping();
    if (inTransaction || live) {
      error.set(live ? 1 : 7);
      return false;
    }
  }
  auto& manager = detail::DriverManager::instance();
  for (const auto& description : manager.drivers()) {
    for (const auto& scheme : description.schemes) {
      if (scheme != url.scheme()) {
        continue;
      }
      detail::Driver* driver = manager.driver(description, error);
      if (error.hasError()) {
        return false;
      }
      m_database = driver->createDatabase(error);
      if (error.hasError()) {
        m_database.reset();
        return false;
      }
      return m_database->open(url, error);
    }
  }
  error.set(9);
  return false;
}

bool Database::open(const QUrl& url, velk::core::v6::result::stack& stack) {
  Error error;
  const bool opened = open(url, error);
  if (error.hasError()) {
    stack = tovra::sql::to_result_stack(error);
  }
  return opened;
}

void Database::close() {
  if (m_database) {
    m_database->close();
  }
}

bool Database::ping() { return m_database ? m_database->ping() : false; }

bool Database::inTransaction() const { return m_database && m_database->inTransaction(); }

bool Database::looksAlive() const { return m_database && m_database->looksAlive(); }

bool Database::inUse() const { return m_database && m_database->inUse(); }

bool Database::lent(Error& error) { return m_database || m_source == nullptr || m_source->lend(*this, error); }

bool Database::resumable() { return m_database && m_database->resumable(); }

Result Database::exec(const QString& sql, Error& error) {
  error.clear();
  if (!lent(error)) {
    return Result::failed(error);
  }
  if (!m_database) {
    error.set(7);
    return Result::failed(error);
  }
  auto result = m_database->exec(sql, error);
  return error.hasError() ? Result::failed(error) : Result(std::move(result));
}

Result Database::exec(const QString& sql, velk::core::v6::result::stack& stack) {
  return withStack(stack, [&](Error& error) { return exec(sql, error); });
}

PreparedStatement Database::prepare(const QString& sql, Error& error) {
  error.clear();
  if (!lent(error)) {
    return PreparedStatement();
  }
  if (!m_database) {
    error.set(7);
    return PreparedStatement();
  }
  return PreparedStatement(m_database->prepare(sql, error));
}

PreparedStatement Database::prepare(const QString& sql, velk::core::v6::result::stack& stack) {
  return withStack(stack, [&](Error& error) { return prepare(sql, error); });
}

}  // namespace TOVRA::Sql
