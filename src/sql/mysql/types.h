#pragma once

#include "sql/error.h"
#include "sql/value.h"

#include <QString>
#include <QTextCodec>
#include <QVariant>

#include <mysql.h>

#include <optional>

namespace TOVRA::Sql::detail::mysql {

// The column type code of a MySQL column; empty for a type the SQL layer
// does not read (DECIMAL, FLOAT, NULL literal, YEAR, BIT, GEOMETRY, ...).
std::optional<FieldType> fieldTypeOf(const MYSQL_FIELD& field);

// Decodes bytes with the codec; no bytes give a null QString.
QString decodeText(const char* data, unsigned long length, QTextCodec* codec);

// One non-NULL text-protocol cell as the QVariant form of its type. A
// malformed cell sets code 8 and gives the type's fallback value.
QVariant ParseValue(FieldType type, const char* data, unsigned long length, QTextCodec* codec, int utcOffsetSeconds,
                    Error& error);

// The QVariant forms of integer cells (64-bit values travel as long and
// unsigned long, Qt type ids 32 and 35).
QVariant integerVariant(FieldType type, std::uint64_t bits);

}  // namespace TOVRA::Sql::detail::mysql
