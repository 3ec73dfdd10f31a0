#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <velk/core/byte_array.h>
#include <velk/core/date.h>
#include <velk/core/variant.h>

#include <velk/erp/erfb/chave_acesso.h>

namespace TOVRA::Sql {

// Binary cells of results and binary parameters.
using ByteVector = std::vector<unsigned char>;

// Stored date-times follow one rule, whatever zone the host runs in:
// - A value that came from the tax authority or a document is stored as its
//   wall-clock at the company's offset (`fuso_horario`; a value given at
//   another offset is converted first) and read back as that wall-clock at
//   that offset (tovra::util::instante_no_fuso).
// - A value the database or the server stamps itself (NOW(), column
//   defaults, request and answer times, standby intervals) is in UTC: every
//   connection sets its session zone to +00:00 (kInitTimeZone).
// So a DATETIME cell is read as a wall-clock without zone: a QDateTime whose
// fields are the stored ones, at offset 0 (Qt::UTC), which for server-stamped
// values is already the instant. A QDateTime parameter is stored as its own
// date() and time(), except one at the host's zone (Qt::LocalTime), which is
// a moment of this process's clock and is stored in UTC.

// A moment stored as a TIMESTAMP in UTC; a plain QDateTime is stored as it reads.
struct Timestamp {
  QDateTime value;
};

// SQL NULL as a parameter.
using Null = std::monostate;

using ChaveAcesso = velk::erp::v10::erfb::chave_acesso;

// A statement parameter; the index order is fixed.
using Value =
    velk::core::v6::variant<QString, QDate, QTime, QDateTime, std::string, ByteVector, velk::core::v6::datetime,
                            velk::core::v6::byte_array, ChaveAcesso, bool, std::int8_t, std::int16_t, std::int32_t,
                            std::int64_t, std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, Timestamp, Null>;

// The column type code; tells the QVariant form of each non-NULL cell.
enum class FieldType : int {
  Bool = 0,
  Int8 = 1,
  Int16 = 2,
  Int32 = 3,
  Int64 = 4,
  UInt8 = 5,
  UInt16 = 6,
  UInt32 = 7,
  UInt64 = 8,
  DateTime = 9,
  Timestamp = 10,
  Date = 11,
  Time = 12,
  String = 13,
  Bytes = 14,
};

namespace detail {

template <class Visitor>
decltype(auto) visitValue(const Value& value, Visitor&& visitor) {
  return velk::core::v6::visit(std::forward<Visitor>(visitor), value);
}

}  // namespace detail

}  // namespace TOVRA::Sql

Q_DECLARE_METATYPE(TOVRA::Sql::ByteVector)
