#include "sql/mysql/result.h"

#include "sql/mysql/types.h"

#include <climits>
#include <cstring>
#include <new>

namespace TOVRA::Sql::detail::mysql {

namespace {

int saturated(unsigned int value) {
  return value > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

QDate dateOf(const MYSQL_TIME& time) { return QDate(saturated(time.year), saturated(time.month), saturated(time.day)); }

QTime timeOf(const MYSQL_TIME& time) {
  return QTime(saturated(time.hour), saturated(time.minute), saturated(time.second),
               static_cast<int>(time.second_part / 1000));
}

std::uint64_t storedInteger(const ColumnBuffer& buffer, FieldType type) {
  switch (type) {
    case FieldType::Int8: {
      std::int8_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    case FieldType::UInt8: {
      std::uint8_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return v;
    }
    case FieldType::Int16: {
      std::int16_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    case FieldType::UInt16: {
      std::uint16_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return v;
    }
    case FieldType::Int32: {
      std::int32_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    }
    case FieldType::UInt32: {
      std::uint32_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return v;
    }
    default: {
      std::uint64_t v;
      std::memcpy(&v, buffer.storage, sizeof v);
      return v;
    }
  }
}

}  // namespace

// NonEmptyResult

NonEmptyResult::NonEmptyResult(MYSQL_RES* result, std::vector<Field> fields, std::shared_ptr<Connection> connection)
    : m_result(result), m_fields(std::move(fields)), m_connection(std::move(connection)) {}

NonEmptyResult::~NonEmptyResult() {
  mysql_free_result(m_result);
  m_connection.reset();
}

bool NonEmptyResult::readFields(MYSQL_RES* result, QTextCodec* codec, std::vector<Field>& fields, Error& error) {
  const unsigned int count = mysql_num_fields(result);
  const MYSQL_FIELD* list = mysql_fetch_fields(result);
  // Without memory for the names the caller still owns the result, and
  // with it the rows it must discard.
  try {
    fields.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
      const auto type = fieldTypeOf(list[i]);
      if (!type) {
        // DECIMAL, FLOAT, YEAR, a NULL literal, ...: a failed read, not a fault.
        error.set(8);
        return false;
      }
      fields.emplace_back(decodeText(list[i].name, list[i].name_length, codec), *type);
    }
  } catch (const std::bad_alloc&) {
    error.set(2);
    return false;
  }
  return true;
}

std::uint64_t NonEmptyResult::numRowsAffected() { return 0; }
std::uint64_t NonEmptyResult::lastInsertId() { return 0; }
std::size_t NonEmptyResult::fieldCount() { return m_fields.size(); }
Field NonEmptyResult::field(std::size_t position) { return m_fields.at(position); }

// Result

std::unique_ptr<DriverResult> Result::create(MYSQL_RES* stored, std::shared_ptr<Connection> connection, Error& error) {
  std::vector<Field> fields;
  if (!readFields(stored, connection->codec, fields, error)) {
    mysql_free_result(stored);
    return nullptr;
  }
  std::unique_ptr<DriverResult> result(new (std::nothrow) Result(stored, std::move(fields), std::move(connection)));
  if (!result) {
    mysql_free_result(stored);
    error.set(2);
  }
  return result;
}

Result::Result(MYSQL_RES* stored, std::vector<Field> fields, std::shared_ptr<Connection> connection)
    : NonEmptyResult(stored, std::move(fields), std::move(connection)) {}

bool Result::next(Error& error) {
  if (m_state == AtEnd) {
    return false;
  }
  if (m_state == Failed) {
    error = m_error;
    return false;
  }
  MYSQL_ROW cells = mysql_fetch_row(m_result);
  if (cells == nullptr) {
    m_state = AtEnd;
    m_row = Row();
    return false;
  }
  const unsigned long* lengths = mysql_fetch_lengths(m_result);
  std::vector<QVariant> values;
  values.reserve(m_fields.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (cells[i] == nullptr) {
      values.emplace_back();
      continue;
    }
    values.push_back(ParseValue(m_fields[i].type(), cells[i], lengths[i], m_connection->codec,
                                m_connection->utcOffsetSeconds, error));
    if (error.hasError()) {
      m_state = Failed;
      m_row = Row();
      m_error = error;
      return false;
    }
  }
  m_row = Row(m_fields, std::move(values));
  m_state = OnRow;
  return true;
}

Row Result::row() { return m_row; }

// PreparedStatementResult

std::unique_ptr<DriverResult> PreparedStatementResult::create(MYSQL_RES* metadata, const StatementHandle& handle,
                                                              Error& error) {
  std::vector<Field> fields;
  if (!readFields(metadata, handle.connection->codec, fields, error)) {
    mysql_free_result(metadata);
    return nullptr;
  }
  std::unique_ptr<DriverResult> result(new (std::nothrow) PreparedStatementResult(metadata, std::move(fields), handle));
  if (!result) {
    mysql_free_result(metadata);
    error.set(2);
  }
  return result;
}

PreparedStatementResult::PreparedStatementResult(MYSQL_RES* metadata, std::vector<Field> fields,
                                                 const StatementHandle& handle)
    : NonEmptyResult(metadata, std::move(fields), handle.connection), m_handle(handle), m_run(*handle.runs) {}

PreparedStatementResult::~PreparedStatementResult() {
  // Rows not fetched keep the session busy: any later command on it fails
  // as out of sync. Discard them, unless the statement has run again and
  // the rows waiting are another result's.
  if (m_state != AtEnd && *m_handle.runs == m_run) {
    mysql_stmt_free_result(m_handle.statement.get());
  }
  m_handle.statement.reset();
  m_binds.clear();
  m_buffers.clear();
}

bool PreparedStatementResult::fail(Error& error) {
  m_state = Failed;
  m_row = Row();
  error = m_error;
  return false;
}

bool PreparedStatementResult::bindResult(Error& error) {
  try {
    m_buffers.resize(m_fields.size());
    m_binds.assign(m_fields.size(), MYSQL_BIND{});
  } catch (const std::bad_alloc&) {
    error.set(2);
    return false;
  }
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    ColumnBuffer& buffer = m_buffers[i];
    MYSQL_BIND& bind = m_binds[i];
    std::memset(&bind, 0, sizeof bind);
    enum_field_types type = MYSQL_TYPE_NULL;
    unsigned long size = 0;
    bool isUnsigned = false;
    void* target = buffer.storage;
    switch (m_fields[i].type()) {
      case FieldType::Bool:
      case FieldType::Int8:
        type = MYSQL_TYPE_TINY;
        size = 1;
        break;
      case FieldType::Int16:
        type = MYSQL_TYPE_SHORT;
        size = 2;
        break;
      case FieldType::Int32:
        type = MYSQL_TYPE_LONG;
        size = 4;
        break;
      case FieldType::Int64:
        type = MYSQL_TYPE_LONGLONG;
        size = 8;
        break;
      case FieldType::UInt8:
        type = MYSQL_TYPE_TINY;
        size = 1;
        isUnsigned = true;
        break;
      case FieldType::UInt16:
        type = MYSQL_TYPE_SHORT;
        size = 2;
        isUnsigned = true;
        break;
      case FieldType::UInt32:
        type = MYSQL_TYPE_LONG;
        size = 4;
        isUnsigned = true;
        break;
      case FieldType::UInt64:
        type = MYSQL_TYPE_LONGLONG;
        size = 8;
        isUnsigned = true;
        break;
      case FieldType::DateTime:
        type = MYSQL_TYPE_DATETIME;
        size = sizeof(MYSQL_TIME);
        break;
      case FieldType::Timestamp:
        type = MYSQL_TYPE_TIMESTAMP;
        size = sizeof(MYSQL_TIME);
        break;
      case FieldType::Date:
        type = MYSQL_TYPE_DATE;
        size = sizeof(MYSQL_TIME);
        break;
      case FieldType::Time:
        type = MYSQL_TYPE_TIME;
        size = sizeof(MYSQL_TIME);
        break;
      case FieldType::String:
        type = MYSQL_TYPE_STRING;
        target = nullptr;
        break;
      case FieldType::Bytes:
        type = MYSQL_TYPE_BLOB;
        target = nullptr;
        break;
    }
    buffer.error = 0;
    buffer.isNull = 0;
    buffer.isUnsigned = isUnsigned;
    buffer.length = size;
    bind.buffer_type = type;
    bind.buffer = target;
    bind.buffer_length = size;
    bind.is_unsigned = isUnsigned ? 1 : 0;
    bind.length = &buffer.length;
    bind.is_null = &buffer.isNull;
    bind.error = &buffer.error;
  }
  if (mysql_stmt_bind_result(m_handle.statement.get(), m_binds.data()) != 0) {
    error = errorFromStatement(m_handle.statement.get(), m_connection->codec);
    return false;
  }
  return true;
}

bool PreparedStatementResult::fetchLongValues(Error& error) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    ColumnBuffer& buffer = m_buffers[i];
    if (!buffer.error) {
      continue;
    }
    MYSQL_BIND bind = m_binds[i];
    const FieldType type = m_fields[i].type();
    try {
      if (type == FieldType::String) {
        buffer.text.reset(new char[buffer.length == 0 ? 1 : buffer.length]);
        bind.buffer = buffer.text.get();
        bind.buffer_length = buffer.length;
      } else if (type == FieldType::Bytes) {
        buffer.bytes.resize(buffer.length);
        bind.buffer = buffer.bytes.data();
        bind.buffer_length = buffer.length;
      }
    } catch (const std::bad_alloc&) {
      error.set(2);
      return false;
    }
    if (mysql_stmt_fetch_column(m_handle.statement.get(), &bind, static_cast<unsigned int>(i), 0) != 0) {
      error = errorFromStatement(m_handle.statement.get(), m_connection->codec);
      return false;
    }
  }
  return true;
}

bool PreparedStatementResult::buildRow(Error& error) {
  std::vector<QVariant> values;
  values.reserve(m_fields.size());
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const ColumnBuffer& buffer = m_buffers[i];
    if (buffer.isNull) {
      values.emplace_back();
      continue;
    }
    const FieldType type = m_fields[i].type();
    MYSQL_TIME time;
    std::memcpy(&time, buffer.storage, sizeof time);
    // A zero date, a negative duration or one of a day or more is no value
    // of its type: refused as the plain query refuses it, never carried as
    // an invalid value a reader takes for a missing one.
    if ((type == FieldType::DateTime || type == FieldType::Timestamp || type == FieldType::Date) &&
        !dateOf(time).isValid()) {
      error.set(8);
      return false;
    }
    if (type == FieldType::Time && (time.neg || !timeOf(time).isValid())) {
      error.set(8);
      return false;
    }
    switch (type) {
      case FieldType::Bool:
        values.emplace_back(buffer.storage[0] != 0);
        break;
      case FieldType::Int8:
      case FieldType::Int16:
      case FieldType::Int32:
      case FieldType::Int64:
      case FieldType::UInt8:
      case FieldType::UInt16:
      case FieldType::UInt32:
      case FieldType::UInt64:
        values.push_back(integerVariant(type, storedInteger(buffer, type)));
        break;
      case FieldType::DateTime:
        values.emplace_back(QDateTime(dateOf(time), timeOf(time), Qt::UTC));
        break;
      case FieldType::Timestamp:
        values.emplace_back(
            QDateTime(dateOf(time), timeOf(time), Qt::OffsetFromUTC, m_connection->utcOffsetSeconds).toUTC());
        break;
      case FieldType::Date:
        values.emplace_back(dateOf(time));
        break;
      case FieldType::Time:
        values.emplace_back(timeOf(time));
        break;
      case FieldType::String:
        values.emplace_back(buffer.length == 0 ? QString()
                                               : decodeText(buffer.text.get(), buffer.length, m_connection->codec));
        break;
      case FieldType::Bytes:
        values.push_back(QVariant::fromValue(
            buffer.length == 0
                ? ByteVector()
                : ByteVector(buffer.bytes.begin(), buffer.bytes.begin() + static_cast<std::ptrdiff_t>(buffer.length))));
        break;
    }
  }
  m_row = Row(m_fields, std::move(values));
  return true;
}

bool PreparedStatementResult::next(Error& error) {
  m_row = Row();
  if (m_state == AtEnd) {
    return false;
  }
  if (m_state == Failed) {
    error = m_error;
    return false;
  }
  if (m_state == Initial && !bindResult(m_error)) {
    return fail(error);
  }
  const int fetched = mysql_stmt_fetch(m_handle.statement.get());
  if (fetched == MYSQL_NO_DATA) {
    m_state = AtEnd;
    return false;
  }
  if (fetched == MYSQL_DATA_TRUNCATED) {
    if (!fetchLongValues(m_error)) {
      return fail(error);
    }
  } else if (fetched != 0) {
    m_connection->noteFailure(failureNumber(m_handle.statement.get()), m_handle.sql);
    m_error = errorFromStatement(m_handle.statement.get(), m_connection->codec);
    return fail(error);
  }
  if (!buildRow(m_error)) {
    return fail(error);
  }
  m_state = OnRow;
  return true;
}

Row PreparedStatementResult::row() { return m_row; }

}  // namespace TOVRA::Sql::detail::mysql
