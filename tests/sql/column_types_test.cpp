#include "sql/mysql/connection.h"
#include "sql/mysql/types.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using TOVRA::Sql::Error;
using TOVRA::Sql::FieldType;
namespace my = TOVRA::Sql::detail::mysql;

QTextCodec* utf8() { return QTextCodec::codecForName("utf8"); }

QVariant parse(FieldType type, const std::string& cell, Error& error) {
  error.clear();
  return my::ParseValue(type, cell.data(), static_cast<unsigned long>(cell.size()), utf8(), 0, error);
}

struct caso_inteiro {
  FieldType tipo;
  const char* celula;
  bool valido;
  const char* valor;
  int qt_tipo;
};

TEST(ParseValue, IntegersAndFlags) {
  const caso_inteiro casos[] = {
      {FieldType::Bool, "1", true, "true", QMetaType::Bool},
      {FieldType::Bool, "0", true, "false", QMetaType::Bool},
      {FieldType::Bool, "2", false, "", 0},
      {FieldType::Bool, "", false, "", 0},
      {FieldType::Bool, "00", false, "", 0},
      {FieldType::Int8, "-128", true, "-128", QMetaType::SChar},
      {FieldType::Int8, "127", true, "127", QMetaType::SChar},
      {FieldType::Int8, "-129", false, "", 0},
      {FieldType::Int8, "128", false, "", 0},
      {FieldType::Int16, "-32768", true, "-32768", QMetaType::Short},
      {FieldType::Int32, " 42", true, "42", QMetaType::Int},
      {FieldType::Int32, "42 ", false, "", 0},
      {FieldType::Int32, "+42", false, "", 0},
      {FieldType::Int32, "4.0", false, "", 0},
      {FieldType::Int32, "-", false, "", 0},
      {FieldType::Int32, "   ", false, "", 0},
      {FieldType::Int64, "-9223372036854775808", true, "-9223372036854775808", QMetaType::Long},
      {FieldType::Int64, "9223372036854775808", false, "", 0},
      {FieldType::UInt8, "255", true, "255", QMetaType::UChar},
      {FieldType::UInt16, "65535", true, "65535", QMetaType::UShort},
      {FieldType::UInt32, "4294967295", true, "4294967295", QMetaType::UInt},
      {FieldType::UInt32, "4294967296", false, "", 0},
      {FieldType::UInt32, "-1", false, "", 0},
      {FieldType::UInt64, "18446744073709551615", true, "18446744073709551615", QMetaType::ULong},
      {FieldType::UInt64, "18446744073709551616", false, "", 0},
  };
  for (const auto& c : casos) {
    Error error;
    const QVariant value = parse(c.tipo, c.celula, error);
    EXPECT_EQ(!error.hasError(), c.valido) << c.celula;
    if (c.valido) {
      EXPECT_EQ(value.userType(), c.qt_tipo) << c.celula;
      const bool isUnsigned = c.tipo >= FieldType::UInt8;
      const std::string actual = c.tipo == FieldType::Bool ? (value.toBool() ? "true" : "false")
                                 : isUnsigned              ? std::to_string(value.toULongLong())
                                                           : std::to_string(value.toLongLong());
      EXPECT_EQ(actual, c.valor) << c.celula;
    } else {
      EXPECT_EQ(error.code().value(), 8) << c.celula;
    }
  }
}

struct caso_data {
  FieldType tipo;
  const char* celula;
  const char* esperado;  // ISO text with milliseconds, empty when code 8
};

TEST(ParseValue, DatesAndTimes) {
  const caso_data casos[] = {
      {FieldType::DateTime, "2024-05-01 10:20:30.5", "2024-05-01T10:20:30.500"},
      {FieldType::DateTime, "2024-05-01 10:20:30", "2024-05-01T10:20:30.000"},
      {FieldType::DateTime, "2024-05-01 24:00:00", "2024-05-01T00:00:00.000"},
      {FieldType::DateTime, "2024-05-01 10:20:30.1234567", ""},
      {FieldType::DateTime, "2024-05-01T10:20:30", ""},
      {FieldType::Date, "2024-02-29", "2024-02-29"},
      {FieldType::Date, "0000-00-00", ""},
      {FieldType::Date, "2023-02-30", ""},
      {FieldType::Time, "23:59:59.999999", "23:59:59.999"},
      {FieldType::Time, "25:00:00", ""},
      {FieldType::Time, "-01:00:00", ""},
      {FieldType::Time, "100:00:00", ""},
  };
  for (const auto& c : casos) {
    Error error;
    const QVariant value = parse(c.tipo, c.celula, error);
    if (std::strlen(c.esperado) == 0) {
      EXPECT_EQ(error.code().value(), 8) << c.celula;
      continue;
    }
    ASSERT_FALSE(error.hasError()) << c.celula;
    QString text;
    if (c.tipo == FieldType::DateTime) {
      EXPECT_EQ(value.toDateTime().timeSpec(), Qt::UTC);
      text = value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    } else if (c.tipo == FieldType::Date) {
      text = value.toDate().toString(Qt::ISODate);
    } else {
      text = value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    EXPECT_EQ(text.toStdString(), c.esperado) << c.celula;
  }

  Error error;
  const QDateTime timestamp = parse(FieldType::Timestamp, "2024-05-01 10:20:30", error).toDateTime();
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(timestamp.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC));
  EXPECT_EQ(timestamp.timeSpec(), Qt::UTC);
}

TEST(ParseValue, TextsAndBytes) {
  Error error;
  const QVariant empty = parse(FieldType::String, "", error);
  EXPECT_EQ(empty.userType(), QMetaType::QString);
  EXPECT_TRUE(empty.toString().isNull());
  EXPECT_EQ(parse(FieldType::String, "ação", error).toString(), QString::fromUtf8("ação"));

  const QVariant bytes = parse(FieldType::Bytes, std::string("a\0b", 3), error);
  EXPECT_EQ(bytes.userType(), qMetaTypeId<TOVRA::Sql::ByteVector>());
  EXPECT_EQ(bytes.value<TOVRA::Sql::ByteVector>(), (TOVRA::Sql::ByteVector{'a', 0, 'b'}));
  EXPECT_TRUE(parse(FieldType::Bytes, "", error).value<TOVRA::Sql::ByteVector>().empty());
}

TEST(FieldTypeOf, MapsMysqlColumnsAndRefusesTheOthers) {
  struct caso {
    enum_field_types type;
    unsigned int flags;
    unsigned long length;
    unsigned int charsetnr;
    int esperado;  // -1: refused
  };
  const caso casos[] = {
      {MYSQL_TYPE_TINY, 0, 1, 63, int(FieldType::Bool)},
      {MYSQL_TYPE_TINY, 0x20, 1, 63, int(FieldType::Bool)},
      {MYSQL_TYPE_TINY, 0, 4, 63, int(FieldType::Int8)},
      {MYSQL_TYPE_TINY, 0x20, 3, 63, int(FieldType::UInt8)},
      {MYSQL_TYPE_INT24, 0x20, 8, 63, int(FieldType::UInt32)},
      {MYSQL_TYPE_LONGLONG, 0x20, 20, 63, int(FieldType::UInt64)},
      {MYSQL_TYPE_VAR_STRING, 0, 10, 45, int(FieldType::String)},
      {MYSQL_TYPE_VAR_STRING, 0, 10, 63, int(FieldType::Bytes)},
      {MYSQL_TYPE_BLOB, 0, 65535, 45, int(FieldType::Bytes)},
      {MYSQL_TYPE_TINY_BLOB, 0, 255, 63, int(FieldType::Bytes)},
      {MYSQL_TYPE_MEDIUM_BLOB, 0, 16777216, 45, int(FieldType::Bytes)},
      {MYSQL_TYPE_LONG_BLOB, 0, 320000000, 45, int(FieldType::Bytes)},
      {MYSQL_TYPE_GEOMETRY, 0, 4294967295, 63, -1},
      {MYSQL_TYPE_NEWDECIMAL, 0, 10, 63, -1},
      {MYSQL_TYPE_DOUBLE, 0, 10, 63, -1},
      {MYSQL_TYPE_NULL, 0, 0, 63, -1},
      {MYSQL_TYPE_YEAR, 0, 4, 63, -1},
      {MYSQL_TYPE_BIT, 0, 1, 63, -1},
  };
  for (const auto& c : casos) {
    MYSQL_FIELD field{};
    field.type = c.type;
    field.flags = c.flags;
    field.length = c.length;
    field.charsetnr = c.charsetnr;
    const auto type = my::fieldTypeOf(field);
    EXPECT_EQ(type ? int(*type) : -1, c.esperado) << c.type;
  }
}

TEST(ClientVersion, MariaDbConnectorCountsAsCurrentAndMysqlClientsAreMapped) {
  EXPECT_GT(my::mapClientVersion(30320, true), 50502u);
  EXPECT_EQ(my::mapClientVersion(60101, false), 50702u);
  EXPECT_EQ(my::mapClientVersion(60111, false), 50716u);
  EXPECT_EQ(my::mapClientVersion(80036, false), 80036u);
  EXPECT_EQ(my::mapClientVersion(50501, false), 50501u);
  EXPECT_GT(my::clientVersion(), 50502u);
  EXPECT_DEATH(my::mapClientVersion(60104, false), "Unexpected mysql client version: 60104");

  for (const char* name : {"utf8mb4", "utf8mb3", "utf8"}) {
    EXPECT_NE(QTextCodec::codecForName(my::codecNameFor(name)), nullptr) << name;
    EXPECT_EQ(QTextCodec::codecForName(my::codecNameFor(name))->mibEnum(), 106) << name;
  }
  EXPECT_EQ(my::codecNameFor("latin1"), QByteArray("latin1"));
}

}  // namespace
