#pragma once

#include "sql/driver.h"

#include <velk/core/result.h>

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace TOVRA::Sql {

// The rows (or the affected-row count) of one statement. Move-only. The
// result of a statement that failed answers every `next` with that failure,
// so that a caller who reads its rows before looking at the failure never
// takes it for a statement without rows.
class Result {
 public:
  Result() = default;
  explicit Result(std::unique_ptr<detail::DriverResult> result);
  static Result failed(const Error& failure);
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;

  bool next(Error& error);
  bool next(velk::core::v6::result::stack& stack);
  std::uint64_t numRowsAffected();
  std::uint64_t lastInsertId();
  std::size_t fieldCount();
  Field field(std::size_t position);
  Row row();

 private:
  std::unique_ptr<detail::DriverResult> m_result;
  Error m_failure;
};

// A server-side prepared statement with ":name" parameters. Move-only.
class PreparedStatement {
 public:
  PreparedStatement() = default;
  explicit PreparedStatement(std::unique_ptr<detail::DriverPreparedStatement> statement);
  PreparedStatement(PreparedStatement&& other) noexcept;
  PreparedStatement& operator=(PreparedStatement&& other) noexcept;

  // The record is only set on failure, never cleared.
  bool bindValue(const QString& name, const Value& value, Error& error);
  bool bindValue(const QString& name, const Value& value, velk::core::v6::result::stack& stack);
  Result execute(Error& error);
  Result execute(velk::core::v6::result::stack& stack);

 private:
  std::unique_ptr<detail::DriverPreparedStatement> m_statement;
};

// One connection to a database, found by the URL's scheme. Move-only.
class Database {
 public:
  // Where a handle whose session comes and goes takes one: a handle tied
  // to a source that holds no session asks it for one before a statement
  // (exec, prepare), so that whoever kept a reference to the handle finds
  // a session there again.
  class Source {
   public:
    // Puts a session into `handle` (by moving one in, or opening it), or
    // sets `error` and leaves the handle empty.
    virtual bool lend(Database& handle, Error& error) = 0;

   protected:
    ~Source() = default;
  };

  Database() = default;
  explicit Database(Source* source) : m_source(source) {}
  // A move carries the session alone: each handle keeps its own source.
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;

  // Refused inside a transaction (code 1 while its session answers, 7
  // once it is lost): a new session would carry on without it.
  bool open(const QUrl& url, Error& error);
  // Leaves the stack untouched on success.
  bool open(const QUrl& url, velk::core::v6::result::stack& stack);
  void close();
  // Whether the server answers a ping, within a short bound.
  bool ping();
  // True from the answer to a START TRANSACTION or BEGIN until the answer
  // to its COMMIT or ROLLBACK, the session lost meanwhile included: work
  // that repeats itself must not start over inside a transaction of its
  // caller, and a session lost inside one is not replaced. A statement
  // after the loss, the COMMIT included, fails with code 7 and opens no
  // new session; the ROLLBACK succeeds and lets the session go, so that
  // the owner can run the whole transaction again. False without a
  // connection.
  bool inTransaction() const;
  // True while the session shows no sign of having ended, without a round
  // trip: a session the server ended (a KILL, its idle time-out, a
  // shutdown) is seen at once; one whose server went silent is not, and
  // the next command meets it. False without a connection.
  bool looksAlive() const;
  // True when a session used by an earlier step of the caller's work may
  // be used again as it is: it looks alive and, when its server has sent
  // nothing for a while, it answers a ping within a short bound, so that a
  // server gone silent (a host powered off, a partition, a relay holding
  // the connection open) costs seconds instead of the read time-out. A
  // session that fails is let go. False without a connection.
  bool resumable();
  // True while something made from the session (a statement a caller
  // holds, a result) still lives, so that the session cannot go to
  // another user yet. False without a connection.
  bool inUse() const;
  Result exec(const QString& sql, Error& error);
  Result exec(const QString& sql, velk::core::v6::result::stack& stack);
  PreparedStatement prepare(const QString& sql, Error& error);
  PreparedStatement prepare(const QString& sql, velk::core::v6::result::stack& stack);

 private:
  // A session from the source when none is held; false with the source's failure.
  bool lent(Error& error);

  std::unique_ptr<detail::DriverDatabase> m_database;
  Source* m_source = nullptr;
};

}  // namespace TOVRA::Sql
