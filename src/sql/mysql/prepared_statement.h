#pragma once

#include "sql/driver.h"
#include "sql/mysql/connection.h"

#include <QByteArray>
#include <QString>

#include <mysql.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace TOVRA::Sql::detail::mysql {

struct MySQLPreparedStatementDeleter {
  void operator()(MYSQL_STMT* statement) const;
};

// A statement handle and the connection it was prepared on; both stay open
// while the statement or one of its row results lives. `runs` counts the
// executions, so a row result knows whether it is the statement's latest;
// `sql` is the text as the caller gave it, for the log of a lost session.
struct StatementHandle {
  std::shared_ptr<MYSQL_STMT> statement;
  std::shared_ptr<Connection> connection;
  std::shared_ptr<std::uint64_t> runs;
  QString sql;
};

// The named parameters of a text turned into "?" markers.
struct RewrittenText {
  QString text;
  // One entry per marker, in text order, each with its colon (":chave").
  std::vector<QString> names;
  // False when a quote was left open: the original text is then sent.
  bool quotesClosed = true;
};

RewrittenText rewriteNamedParameters(const QString& text);

// One bound value, kept in the binary form its MYSQL_BIND points to.
struct ParameterSlot {
  enum class Kind { Nothing, Integer, Time, Text, Bytes };

  my_bool isNull = 1;
  std::int32_t utcOffset = 0;
  QTextCodec* codec = nullptr;
  unsigned long bufferLength = 0;
  unsigned long length = 0;
  enum_field_types bufferType = MYSQL_TYPE_NULL;
  bool isUnsigned = false;

  Kind kind = Kind::Nothing;
  std::uint64_t integer = 0;
  MYSQL_TIME time{};
  QByteArray text;
  ByteVector bytes;

  void* data();
};

class PreparedStatement final : public DriverPreparedStatement {
 public:
  // Null with the error set when the text cannot be prepared.
  static std::shared_ptr<PreparedStatement> create(const std::shared_ptr<Connection>& connection, const QString& sql,
                                                   Error& error);

  PreparedStatement(std::vector<QString> names, StatementHandle handle);
  ~PreparedStatement() override;

  std::unique_ptr<DriverResult> execute(Error& error) override;
  bool bindValue(const QString& name, const Value& value, Error& error) override;
  bool bindAt(std::size_t position, const Value& value, Error& error);

  // Forgets every bound value, as if the statement were freshly prepared:
  // what one caller bound never reaches the next caller's execution.
  void rewind();
  // Whether a row result of the statement still lives (and may still be
  // reading rows of its run).
  bool resultsAlive() const { return m_handle.statement.use_count() > 1; }
  // Whether the client library refused a run of the statement, which is
  // then not to be lent again.
  bool broken() const { return m_broken; }

 private:
  // Stores the statement's error of a failed run.
  void failRun(Error& error);
  // Stores a failure of the statement's exchange with the server.
  void fail(Error& error);

  bool m_hasResultColumns;
  TransactionStatement m_kind;
  bool m_broken = false;
  // Whether a value was bound since the statement was prepared or rewound.
  bool m_bound = false;
  std::vector<QString> m_names;
  std::vector<ParameterSlot> m_slots;
  std::unique_ptr<MYSQL_BIND[]> m_binds;
  StatementHandle m_handle;
};

// The client library's number for a statement's failure: the statement's
// own, or the connection's when only it holds one (0 when neither does).
unsigned int failureNumber(MYSQL_STMT* statement);
Error errorFromStatement(MYSQL_STMT* statement, QTextCodec* codec);

}  // namespace TOVRA::Sql::detail::mysql
