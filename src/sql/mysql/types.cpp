#include "sql/mysql/types.h"

#include "sql/fatal.h"

#include <QTextDecoder>

#include <climits>
#include <limits>
#include <memory>
#include <string_view>

namespace TOVRA::Sql::detail::mysql {

namespace {

constexpr unsigned int kUnsignedFlag = 0x20;
constexpr unsigned int kBinaryCharset = 63;

// Digits only, no sign; false on anything else or on overflow past max.
bool parseMagnitude(const char* data, unsigned long length, std::uint64_t max, std::uint64_t& value) {
  if (length == 0) {
    return false;
  }
  value = 0;
  for (unsigned long i = 0; i < length; ++i) {
    const char c = data[i];
    if (c < '0' || c > '9') {
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
  }
  return true;
}

// The server's text of a DATE ("YYYY-MM-DD"), a TIME ("HH:MM:SS" with up to
// six digits of fraction) and a DATETIME or TIMESTAMP (the two with a
// space between), read by hand: a regular expression's match allocates
// inside the library, where a failed allocation cannot be caught, and a
// row read short of memory must fail as a row, not end the process. An
// invalid value (a month 13) is left to QDate and QTime to refuse.
bool fixedDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  std::uint64_t digits = 0;
  if (pos + count > text.size() || !parseMagnitude(text.data() + pos, count, 999999, digits)) {
    return false;
  }
  value = static_cast<int>(digits);
  return true;
}

bool parseDate(std::string_view text, QDate& date) {
  int year = 0, month = 0, day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !fixedDigits(text, 0, 4, year) ||
      !fixedDigits(text, 5, 2, month) || !fixedDigits(text, 8, 2, day)) {
    return false;
  }
  date = QDate(year, month, day);
  return true;
}

bool parseTime(std::string_view text, QTime& time) {
  int hour = 0, minutes = 0, seconds = 0;
  if (text.size() < 8 || text[2] != ':' || text[5] != ':' || !fixedDigits(text, 0, 2, hour) ||
      !fixedDigits(text, 3, 2, minutes) || !fixedDigits(text, 6, 2, seconds)) {
    return false;
  }
  int micro = 0;
  if (text.size() > 8) {
    const std::size_t digits = text.size() - 9;
    if (text[8] != '.' || digits < 1 || digits > 6 || !fixedDigits(text, 9, digits, micro)) {
      return false;
    }
    for (std::size_t i = digits; i < 6; ++i) {
      micro *= 10;
    }
  }
  time = QTime(hour, minutes, seconds, micro / 1000);
  return true;
}

bool parseDateTime(std::string_view text, QDate& date, QTime& time) {
  return text.size() >= 19 && text[10] == ' ' && parseDate(text.substr(0, 10), date) &&
         parseTime(text.substr(11), time);
}

bool parseSigned(const char* data, unsigned long length, std::int64_t positiveMax, std::int64_t& value) {
  unsigned long i = 0;
  while (i < length && data[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < length && data[i] == '-') {
    negative = true;
    ++i;
  }
  const std::uint64_t limit = static_cast<std::uint64_t>(positiveMax) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  if (!parseMagnitude(data + i, length - i, limit, magnitude)) {
    return false;
  }
  if (negative) {
    value =
        magnitude > static_cast<std::uint64_t>(positiveMax) ? -positiveMax - 1 : -static_cast<std::int64_t>(magnitude);
  } else {
    value = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

bool parseUnsigned(const char* data, unsigned long length, std::uint64_t max, std::uint64_t& value) {
  unsigned long i = 0;
  while (i < length && data[i] == ' ') {
    ++i;
  }
  return parseMagnitude(data + i, length - i, max, value);
}

std::int64_t signedMax(FieldType type) {
  switch (type) {
    case FieldType::Int8:
      return std::numeric_limits<std::int8_t>::max();
    case FieldType::Int16:
      return std::numeric_limits<std::int16_t>::max();
    case FieldType::Int32:
      return std::numeric_limits<std::int32_t>::max();
    default:
      return std::numeric_limits<std::int64_t>::max();
  }
}

std::uint64_t unsignedMax(FieldType type) {
  switch (type) {
    case FieldType::UInt8:
      return std::numeric_limits<std::uint8_t>::max();
    case FieldType::UInt16:
      return std::numeric_limits<std::uint16_t>::max();
    case FieldType::UInt32:
      return std::numeric_limits<std::uint32_t>::max();
    default:
      return std::numeric_limits<std::uint64_t>::max();
  }
}

}  // namespace

std::optional<FieldType> fieldTypeOf(const MYSQL_FIELD& field) {
  const bool isUnsigned = (field.flags & kUnsignedFlag) != 0;
  switch (field.type) {
    case MYSQL_TYPE_TINY:
      if (field.length == 1) {
        return FieldType::Bool;
      }
      return isUnsigned ? FieldType::UInt8 : FieldType::Int8;
    case MYSQL_TYPE_SHORT:
      return isUnsigned ? FieldType::UInt16 : FieldType::Int16;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
      return isUnsigned ? FieldType::UInt32 : FieldType::Int32;
    case MYSQL_TYPE_LONGLONG:
      return isUnsigned ? FieldType::UInt64 : FieldType::Int64;
    case MYSQL_TYPE_DATETIME:
      return FieldType::DateTime;
    case MYSQL_TYPE_TIMESTAMP:
      return FieldType::Timestamp;
    case MYSQL_TYPE_DATE:
      return FieldType::Date;
    case MYSQL_TYPE_TIME:
      return FieldType::Time;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
      return field.charsetnr == kBinaryCharset ? FieldType::Bytes : FieldType::String;
    // Table columns of every TEXT and BLOB size come as BLOB; expressions
    // over them (CAST, CONCAT, IFNULL, GROUP_CONCAT) come in the sized codes.
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      return FieldType::Bytes;
    default:
      if (static_cast<int>(field.type) == 244) {
        return FieldType::Bool;
      }
      return std::nullopt;
  }
}

QString decodeText(const char* data, unsigned long length, QTextCodec* codec) {
  QString text;
  if (length == 0) {
    return text;
  }
  std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
  constexpr unsigned long kChunk = static_cast<unsigned long>(INT_MAX);
  unsigned long offset = 0;
  while (offset < length) {
    const unsigned long chunk = std::min(kChunk, length - offset);
    text.append(decoder->toUnicode(data + offset, static_cast<int>(chunk)));
    offset += chunk;
  }
  return text;
}

QVariant integerVariant(FieldType type, std::uint64_t bits) {
  switch (type) {
    case FieldType::Int8:
      return QVariant::fromValue(static_cast<signed char>(bits));
    case FieldType::Int16:
      return QVariant::fromValue(static_cast<short>(bits));
    case FieldType::Int32:
      return QVariant::fromValue(static_cast<int>(bits));
    case FieldType::Int64:
      return QVariant::fromValue(static_cast<long>(bits));
    case FieldType::UInt8:
      return QVariant::fromValue(static_cast<unsigned char>(bits));
    case FieldType::UInt16:
      return QVariant::fromValue(static_cast<unsigned short>(bits));
    case FieldType::UInt32:
      return QVariant::fromValue(static_cast<unsigned int>(bits));
    case FieldType::UInt64:
      return QVariant::fromValue(static_cast<unsigned long>(bits));
    default:
      unreachable("__TOVRA_Sql_integerVariant");
  }
}

QVariant ParseValue(FieldType type, const char* data, unsigned long length, QTextCodec* codec, int utcOffsetSeconds,
                    Error& error) {
  switch (type) {
    case FieldType::Bool:
      if (length == 1 && (data[0] == '0' || data[0] == '1')) {
        return QVariant(data[0] == '1');
      }
      error.set(8);
      return QVariant(false);
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64: {
      std::int64_t value = 0;
      if (!parseSigned(data, length, signedMax(type), value)) {
        error.set(8);
        value = 0;
      }
      return integerVariant(type, static_cast<std::uint64_t>(value));
    }
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
    case FieldType::UInt64: {
      std::uint64_t value = 0;
      if (!parseUnsigned(data, length, unsignedMax(type), value)) {
        error.set(8);
        value = 0;
      }
      return integerVariant(type, value);
    }
    case FieldType::DateTime:
    case FieldType::Timestamp: {
      QDate date;
      QTime time;
      QDateTime value;
      if (parseDateTime(std::string_view(data, length), date, time)) {
        // Never at the host's zone: see the rule in sql/value.h.
        value = type == FieldType::DateTime ? QDateTime(date, time, Qt::UTC)
                                            : QDateTime(date, time, Qt::OffsetFromUTC, utcOffsetSeconds).toUTC();
      }
      if (!value.isValid()) {
        error.set(8);
        return QVariant(QDateTime());
      }
      return QVariant(value);
    }
    case FieldType::Date: {
      // Left invalid when the text is not a date.
      QDate value;
      parseDate(std::string_view(data, length), value);
      if (!value.isValid()) {
        error.set(8);
        return QVariant(QDate());
      }
      return QVariant(value);
    }
    case FieldType::Time: {
      // Left invalid when the text is not a time.
      QTime value;
      parseTime(std::string_view(data, length), value);
      if (!value.isValid()) {
        error.set(8);
        return QVariant(QTime());
      }
      return QVariant(value);
    }
    case FieldType::String:
      return QVariant(decodeText(data, length, codec));
    case FieldType::Bytes: {
      const auto* bytes = reinterpret_cast<const unsigned char*>(data);
      return QVariant::fromValue(ByteVector(bytes, bytes + length));
    }
  }
  unreachable("__TOVRA_Sql_ParseValue");
}

}  // namespace TOVRA::Sql::detail::mysql
