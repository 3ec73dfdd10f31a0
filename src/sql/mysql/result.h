#pragma once

#include "sql/driver.h"
#include "sql/mysql/connection.h"
#include "sql/mysql/prepared_statement.h"

#include <mysql.h>

#include <memory>
#include <vector>

namespace TOVRA::Sql::detail::mysql {

// Common base of the results that carry rows: owns the MySQL result and the
// column list, and keeps the connection open while it lives.
class NonEmptyResult : public DriverResult {
 public:
  ~NonEmptyResult() override;

  std::uint64_t numRowsAffected() override;
  std::uint64_t lastInsertId() override;
  std::size_t fieldCount() override;
  Field field(std::size_t position) override;

 protected:
  enum State { Initial = 0, AtEnd = 1, Failed = 2, OnRow = 3 };

  NonEmptyResult(MYSQL_RES* result, std::vector<Field> fields, std::shared_ptr<Connection> connection);

  // The column list; false (code 8) for a column type the layer does not read.
  static bool readFields(MYSQL_RES* result, QTextCodec* codec, std::vector<Field>& fields, Error& error);

  MYSQL_RES* m_result;
  std::vector<Field> m_fields;
  std::shared_ptr<Connection> m_connection;
};

// The rows of a plain query, stored on the client (text protocol).
class Result final : public NonEmptyResult {
 public:
  // Takes the stored result; null with the error set (the result freed) on failure.
  static std::unique_ptr<DriverResult> create(MYSQL_RES* stored, std::shared_ptr<Connection> connection, Error& error);

  bool next(Error& error) override;
  Row row() override;

 private:
  Result(MYSQL_RES* stored, std::vector<Field> fields, std::shared_ptr<Connection> connection);

  int m_state = Initial;
  Row m_row;
  Error m_error;
};

// Where the client library puts one column of the current statement row.
struct ColumnBuffer {
  my_bool error = 0;
  my_bool isNull = 0;
  bool isUnsigned = false;
  unsigned long length = 0;
  std::unique_ptr<char[]> text;
  ByteVector bytes;
  alignas(MYSQL_TIME) unsigned char storage[sizeof(MYSQL_TIME) > 48 ? sizeof(MYSQL_TIME) : 48] = {};
};

// The rows of a prepared statement, fetched one at a time (binary protocol).
class PreparedStatementResult final : public NonEmptyResult {
 public:
  static std::unique_ptr<DriverResult> create(MYSQL_RES* metadata, const StatementHandle& handle, Error& error);
  ~PreparedStatementResult() override;

  bool next(Error& error) override;
  Row row() override;

 private:
  PreparedStatementResult(MYSQL_RES* metadata, std::vector<Field> fields, const StatementHandle& handle);

  bool bindResult(Error& error);
  bool fetchLongValues(Error& error);
  // The current row from the buffers; false (code 8) for a date or time
  // that is no value of its type.
  bool buildRow(Error& error);
  bool fail(Error& error);

  int m_state = Initial;
  Row m_row;
  Error m_error;
  std::vector<ColumnBuffer> m_buffers;
  std::vector<MYSQL_BIND> m_binds;
  StatementHandle m_handle;
  // The statement's run this result reads.
  std::uint64_t m_run;
};

}  // namespace TOVRA::Sql::detail::mysql
