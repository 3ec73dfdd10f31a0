#include "sql/mysql/prepared_statement.h"

#include "sql/mysql/result.h"
#include "sql/qdatetime.h"

#include <velk/core/text_formatter.h>

#include <errmsg.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace TOVRA::Sql::detail::mysql {

namespace {

bool isNameStart(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
}

bool isNamePart(QChar c) { return isNameStart(c) || (c.unicode() >= u'0' && c.unicode() <= u'9'); }

unsigned int nonNegative(int value) { return value < 0 ? 0u : static_cast<unsigned int>(value); }

void fillDate(MYSQL_TIME& time, const QDate& date) {
  time.year = nonNegative(date.year());
  time.month = nonNegative(date.month());
  time.day = nonNegative(date.day());
}

void fillTime(MYSQL_TIME& time, const QTime& value) {
  time.hour = nonNegative(value.hour());
  time.minute = nonNegative(value.minute());
  time.second = nonNegative(value.second());
  time.second_part = static_cast<unsigned long>(nonNegative(value.msec())) * 1000ul;
}

// An empty blob still needs a non-null buffer, or it would go out as NULL.
unsigned char emptyBuffer[1] = {0};

}  // namespace

void MySQLPreparedStatementDeleter::operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }

RewrittenText rewriteNamedParameters(const QString& text) {
  RewrittenText rewritten;
  QString output;
  output.reserve(text.size());
  QChar quote;
  bool inQuote = false;
  const int size = text.size();
  for (int p = 0; p < size; ++p) {
    const QChar c = text.at(p);
    if (!inQuote) {
      if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        inQuote = true;
        quote = c;
        output.append(c);
      } else if (c == QLatin1Char(':') && (p == 0 || text.at(p - 1) != QLatin1Char(':')) && p + 1 < size &&
                 isNameStart(text.at(p + 1))) {
        int end = p + 2;
        while (end < size && isNamePart(text.at(end))) {
          ++end;
        }
        rewritten.names.push_back(text.mid(p, end - p));
        output.append(QLatin1Char('?'));
        p = end - 1;
      } else {
        output.append(c);
      }
    } else {
      if (c == quote && !(p >= 2 && text.at(p - 1) == QLatin1Char('\\'))) {
        inQuote = false;
      }
      output.append(c);
    }
  }
  rewritten.quotesClosed = !inQuote;
  rewritten.text = rewritten.quotesClosed ? output : text;
  return rewritten;
}

void* ParameterSlot::data() {
  if (isNull) {
    return nullptr;
  }
  switch (kind) {
    case Kind::Nothing:
      return nullptr;
    case Kind::Integer:
      return &integer;
    case Kind::Time:
      return &time;
    case Kind::Text:
      return text.isEmpty() ? static_cast<void*>(emptyBuffer) : static_cast<void*>(text.data());
    case Kind::Bytes:
      return bytes.empty() ? static_cast<void*>(emptyBuffer) : static_cast<void*>(bytes.data());
  }
  return nullptr;
}

unsigned int failureNumber(MYSQL_STMT* statement) {
  MYSQL* connection = statement->mysql;
  if (mysql_stmt_errno(statement) == 0 && connection != nullptr && mysql_errno(connection) != 0) {
    return mysql_errno(connection);
  }
  return mysql_stmt_errno(statement);
}

Error errorFromStatement(MYSQL_STMT* statement, QTextCodec* codec) {
  // MariaDB's client library leaves an error met while reading a result's
  // rows (an error packet after some rows, a lost session) on the
  // connection handle only: the statement's own record then reads as no
  // error at all.
  MYSQL* connection = statement->mysql;
  if (mysql_stmt_errno(statement) == 0 && connection != nullptr && mysql_errno(connection) != 0) {
    return errorFromDriver(mysql_errno(connection), codec->toUnicode(mysql_error(connection)),
                           codec->toUnicode(mysql_sqlstate(connection)));
  }
  return errorFromDriver(mysql_stmt_errno(statement), codec->toUnicode(mysql_stmt_error(statement)),
                         codec->toUnicode(mysql_stmt_sqlstate(statement)));
}

std::shared_ptr<PreparedStatement> PreparedStatement::create(const std::shared_ptr<Connection>& connection,
                                                             const QString& sql, Error& error) {
  std::unique_ptr<MYSQL_STMT, MySQLPreparedStatementDeleter> owned(mysql_stmt_init(connection->handle));
  MYSQL_STMT* raw = owned.get();
  if (raw == nullptr) {
    error = errorFromConnection(*connection);
    return nullptr;
  }
  RewrittenText rewritten = rewriteNamedParameters(sql);
  const QByteArray text = connection->codec->fromUnicode(rewritten.text);
  bool preparado = false;
  {
    const RoundTrip roundTrip;
    preparado = mysql_stmt_prepare(raw, text.constData(), static_cast<unsigned long>(std::max(0, text.size()))) == 0;
  }
  if (!preparado) {
    connection->noteFailure(failureNumber(raw), sql);
    error = errorFromStatement(raw, connection->codec);
    return nullptr;
  }
  if (rewritten.names.size() != mysql_stmt_param_count(raw)) {
    // The text's own names are counted right, so an answer with another
    // count may be an earlier command's: the session is not trusted again.
    connection->end(kOutOfSync, sql);
    error.set(11);
    return nullptr;
  }
  StatementHandle handle{std::shared_ptr<MYSQL_STMT>(owned.release(), MySQLPreparedStatementDeleter()), connection,
                         std::make_shared<std::uint64_t>(0), sql};
  std::unique_ptr<PreparedStatement> statement(new (std::nothrow)
                                                   PreparedStatement(std::move(rewritten.names), std::move(handle)));
  if (!statement) {
    error.set(2);
    return nullptr;
  }
  try {
    return std::shared_ptr<PreparedStatement>(std::move(statement));
  } catch (const std::bad_alloc&) {
    // The statement was destroyed, and its handle closed, on the way out.
    error.set(2);
    return nullptr;
  }
}

PreparedStatement::PreparedStatement(std::vector<QString> names, StatementHandle handle)
    : m_hasResultColumns(mysql_stmt_field_count(handle.statement.get()) != 0),
      m_kind(transactionStatement(handle.sql)),
      m_names(std::move(names)),
      m_handle(std::move(handle)) {}

PreparedStatement::~PreparedStatement() = default;

void PreparedStatement::rewind() {
  for (ParameterSlot& slot : m_slots) {
    ParameterSlot empty;
    empty.utcOffset = slot.utcOffset;
    empty.codec = slot.codec;
    slot = std::move(empty);
  }
  m_bound = false;
}

bool PreparedStatement::bindValue(const QString& name, const Value& value, Error& error) {
  bool matched = false;
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == name) {
      if (!bindAt(i, value, error)) {
        return false;
      }
      matched = true;
    }
  }
  if (!matched) {
    error.set(10);
  }
  return matched;
}

bool PreparedStatement::bindAt(std::size_t position, const Value& value, Error& error) {
  // Every slot exists before the binds do: a failed allocation among them
  // leaves the next call to make the rest.
  while (m_slots.size() < m_names.size()) {
    ParameterSlot slot;
    slot.utcOffset = m_handle.connection->utcOffsetSeconds;
    slot.codec = m_handle.connection->codec;
    m_slots.push_back(std::move(slot));
  }
  if (!m_binds) {
    m_binds.reset(new (std::nothrow) MYSQL_BIND[m_names.size()]);
    if (!m_binds) {
      error.set(2);
      return false;
    }
    std::memset(m_binds.get(), 0, sizeof(MYSQL_BIND) * m_names.size());
  }

  ParameterSlot& slot = m_slots[position];
  slot.isNull = 0;
  slot.isUnsigned = false;
  slot.kind = ParameterSlot::Kind::Nothing;
  slot.text.clear();
  slot.bytes.clear();
  slot.integer = 0;
  slot.time = MYSQL_TIME{};

  auto setInteger = [&slot](enum_field_types type, unsigned long size, bool isUnsigned, std::uint64_t bits) {
    slot.kind = ParameterSlot::Kind::Integer;
    slot.bufferType = type;
    slot.isUnsigned = isUnsigned;
    slot.bufferLength = slot.length = size;
    // The client library reads the low bytes of the storage (little endian).
    slot.integer = bits;
  };
  auto setText = [&slot](const QString& text) {
    slot.kind = ParameterSlot::Kind::Text;
    slot.bufferType = MYSQL_TYPE_STRING;
    slot.text = slot.codec->fromUnicode(text);
    slot.bufferLength = slot.length = static_cast<unsigned long>(std::max(0, slot.text.size()));
  };
  auto setBytes = [&slot](const unsigned char* data, std::size_t size) {
    slot.kind = ParameterSlot::Kind::Bytes;
    slot.bufferType = MYSQL_TYPE_BLOB;
    slot.bytes.assign(data, data + size);
    slot.bufferLength = slot.length = static_cast<unsigned long>(size);
  };
  auto setTime = [&slot](enum_field_types type, enum_mysql_timestamp_type timeType, const QDate* date,
                         const QTime* time) {
    slot.kind = ParameterSlot::Kind::Time;
    slot.bufferType = type;
    slot.time = MYSQL_TIME{};
    if (date != nullptr) {
      fillDate(slot.time, *date);
    }
    if (time != nullptr) {
      fillTime(slot.time, *time);
    }
    slot.time.neg = 0;
    slot.time.time_type = timeType;
    slot.bufferLength = slot.length = sizeof(MYSQL_TIME);
  };

  visitValue(value, [&](const auto& alternative) {
    using T = std::decay_t<decltype(alternative)>;
    if constexpr (std::is_same_v<T, QString>) {
      setText(alternative);
    } else if constexpr (std::is_same_v<T, std::string>) {
      setText(QString::fromUtf8(alternative.data(), static_cast<int>(alternative.size())));
    } else if constexpr (std::is_same_v<T, ChaveAcesso>) {
      setText(QString::fromStdString(chaveAcessoText(alternative)));
    } else if constexpr (std::is_same_v<T, QDate>) {
      setTime(MYSQL_TYPE_DATE, MYSQL_TIMESTAMP_DATE, &alternative, nullptr);
    } else if constexpr (std::is_same_v<T, QTime>) {
      setTime(MYSQL_TYPE_TIME, MYSQL_TIMESTAMP_TIME, nullptr, &alternative);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
      // A value at the host's zone can only be an instant of this process's
      // clock: it is stored in the session's zone, never as the host's face.
      const QDateTime stored =
          alternative.timeSpec() == Qt::LocalTime ? alternative.toOffsetFromUtc(slot.utcOffset) : alternative;
      const QDate date = stored.date();
      const QTime time = stored.time();
      setTime(MYSQL_TYPE_DATETIME, MYSQL_TIMESTAMP_DATETIME, &date, &time);
    } else if constexpr (std::is_same_v<T, velk::core::v6::datetime>) {
      const QDateTime converted = toQDateTime(alternative);
      const QDate date = converted.date();
      const QTime time = converted.time();
      setTime(MYSQL_TYPE_DATETIME, MYSQL_TIMESTAMP_DATETIME, &date, &time);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
      const QDateTime converted = alternative.value.toOffsetFromUtc(slot.utcOffset);
      const QDate date = converted.date();
      const QTime time = converted.time();
      setTime(MYSQL_TYPE_TIMESTAMP, MYSQL_TIMESTAMP_DATETIME, &date, &time);
    } else if constexpr (std::is_same_v<T, ByteVector>) {
      setBytes(alternative.data(), alternative.size());
    } else if constexpr (std::is_same_v<T, velk::core::v6::byte_array>) {
      setBytes(reinterpret_cast<const unsigned char*>(alternative.data()), alternative.size());
    } else if constexpr (std::is_same_v<T, bool>) {
      setInteger(MYSQL_TYPE_TINY, 1, false, alternative ? 1 : 0);
    } else if constexpr (std::is_same_v<T, std::int8_t>) {
      setInteger(MYSQL_TYPE_TINY, 1, false, static_cast<std::uint8_t>(alternative));
    } else if constexpr (std::is_same_v<T, std::int16_t>) {
      setInteger(MYSQL_TYPE_SHORT, 2, false, static_cast<std::uint16_t>(alternative));
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      setInteger(MYSQL_TYPE_LONG, 4, false, static_cast<std::uint32_t>(alternative));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      setInteger(MYSQL_TYPE_LONGLONG, 8, false, static_cast<std::uint64_t>(alternative));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
      setInteger(MYSQL_TYPE_TINY, 1, true, alternative);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
      setInteger(MYSQL_TYPE_SHORT, 2, true, alternative);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
      setInteger(MYSQL_TYPE_LONG, 4, true, alternative);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
      setInteger(MYSQL_TYPE_LONGLONG, 8, true, alternative);
    } else {
      static_assert(std::is_same_v<T, Null>);
      slot.isNull = 1;
      slot.bufferType = MYSQL_TYPE_NULL;
      slot.bufferLength = slot.length = 0;
    }
  });
  m_bound = true;
  return true;
}

void PreparedStatement::fail(Error& error) {
  // What the failure means to the session is settled before its record is
  // made, which needs memory the failure may have been for.
  m_handle.connection->noteFailure(failureNumber(m_handle.statement.get()), m_handle.sql);
  error = errorFromStatement(m_handle.statement.get(), m_handle.connection->codec);
}

void PreparedStatement::failRun(Error& error) {
  MYSQL_STMT* statement = m_handle.statement.get();
  const unsigned int number = mysql_stmt_errno(statement);
  // The client library's own refusals (2000 to 2999) leave the statement
  // unfit for another run.
  if (number >= 2000 && number < 3000) {
    m_broken = true;
  }
  // The result's columns changed under the statement (a table altered since
  // it was prepared): the server sent rows that the client library will
  // neither read nor discard, so nothing more can be asked on the session.
  // It is taken for lost: the next call opens a new one.
  if (number == CR_NEW_STMT_METADATA) {
    m_handle.connection->end(number, m_handle.sql);
  }
  fail(error);
}

std::unique_ptr<DriverResult> PreparedStatement::execute(Error& error) {
  MYSQL_STMT* statement = m_handle.statement.get();
  Connection& connection = *m_handle.connection;
  // A session found ended is not asked again. The server ended the
  // transaction it held, so only a ROLLBACK of that one succeeds; every
  // other statement fails until it comes.
  if (connection.endedBy != 0) {
    if (m_kind == TransactionStatement::Rollback && connection.transaction == Transaction::Lost) {
      connection.transaction = Transaction::None;
      return makeEmptyResult(0, 0, error);
    }
    error.set(7);
    return nullptr;
  }
  // A result of an earlier run is no longer the statement's latest.
  ++*m_handle.runs;
  // Only a result of an earlier run that still lives may have rows of it
  // waiting: a result that went away gave them back. Otherwise nothing is
  // left to discard and a reset would only cost an exchange with the server.
  if (resultsAlive() && RoundTrip::run([&] { return mysql_stmt_reset(statement); }) != 0) {
    fail(error);
    return nullptr;
  }
  if (!m_names.empty()) {
    if (!m_bound) {
      error.set(11);
      return nullptr;
    }
    for (std::size_t i = 0; i < m_names.size(); ++i) {
      ParameterSlot& slot = m_slots[i];
      MYSQL_BIND& bind = m_binds[i];
      bind.buffer_type = slot.bufferType;
      bind.buffer = slot.data();
      bind.buffer_length = slot.bufferLength;
      bind.length = &slot.length;
      bind.is_null = &slot.isNull;
      bind.error = nullptr;
      bind.is_unsigned = slot.isUnsigned ? 1 : 0;
    }
    if (mysql_stmt_bind_param(statement, m_binds.get()) != 0) {
      fail(error);
      return nullptr;
    }
  }
  if (RoundTrip::run([&] { return mysql_stmt_execute(statement); }) != 0) {
    Error failure;
    failRun(failure);
    if (m_kind == TransactionStatement::Rollback && connection.transaction == Transaction::Lost) {
      connection.transaction = Transaction::None;
      return makeEmptyResult(0, 0, error);
    }
    error = failure;
    return nullptr;
  }
  connection.answered(m_kind);
  if (m_hasResultColumns) {
    // Without a result to read them, the rows of the run would keep the
    // session busy: they are discarded.
    MYSQL_RES* metadata = mysql_stmt_result_metadata(statement);
    if (metadata == nullptr) {
      fail(error);
      mysql_stmt_free_result(statement);
      return nullptr;
    }
    auto result = PreparedStatementResult::create(metadata, m_handle, error);
    if (!result) {
      mysql_stmt_free_result(statement);
    }
    return result;
  }
  return makeEmptyResult(mysql_stmt_affected_rows(statement), mysql_stmt_insert_id(statement), error);
}

}  // namespace TOVRA::Sql::detail::mysql
