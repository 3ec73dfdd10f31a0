#pragma once

#include "sql/error.h"
#include "sql/row.h"
#include "sql/value.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace TOVRA::Sql {

// A set-up fault of the SQL layer (client library, driver registry).
class DriverException : public std::runtime_error {
 public:
  explicit DriverException(const std::string& what);
  explicit DriverException(const char* what);
};

namespace detail {

// The interfaces a database driver implements. A driver only sets the error
// record on failure; it never clears it.

class DriverResult {
 public:
  virtual ~DriverResult() = default;
  virtual bool next(Error& error) = 0;
  virtual std::uint64_t numRowsAffected() = 0;
  virtual std::uint64_t lastInsertId() = 0;
  virtual std::size_t fieldCount() = 0;
  virtual Field field(std::size_t position) = 0;
  virtual Row row() = 0;
};

class DriverPreparedStatement {
 public:
  virtual ~DriverPreparedStatement() = default;
  virtual std::unique_ptr<DriverResult> execute(Error& error) = 0;
  virtual bool bindValue(const QString& name, const Value& value, Error& error) = 0;
};

class DriverDatabase {
 public:
  virtual ~DriverDatabase() = default;
  virtual bool open(const QUrl& url, Error& error) = 0;
  virtual void close() = 0;
  virtual std::unique_ptr<DriverResult> exec(const QString& sql, Error& error) = 0;
  virtual std::unique_ptr<DriverPreparedStatement> prepare(const QString& sql, Error& error) = 0;
  virtual bool ping() = 0;
  // Whether a transaction begun on the session is open, or was lost with
  // the session and not yet rolled back; asks nothing of the server.
  virtual bool inTransaction() const = 0;
  // Whether the session shows no sign of having ended (a look at the
  // socket); asks nothing of the server.
  virtual bool looksAlive() const = 0;
  // Whether a session the caller used a moment ago may be used again: it
  // looks alive and, when its server has been silent for a while, answers
  // a ping in a short time. A session that fails the ping is let go.
  virtual bool resumable() = 0;
  // Whether a statement or result made from the session still lives
  // outside the driver's own keeping.
  virtual bool inUse() const = 0;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::unique_ptr<DriverDatabase> createDatabase(Error& error) = 0;
};

}  // namespace detail
}  // namespace TOVRA::Sql
