#include "sql/database.h"
#include "sql/test_url.h"

#include "support/mariadb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TOVRA::Sql::ByteVector;
using TOVRA::Sql::Database;
using TOVRA::Sql::Error;
using TOVRA::Sql::FieldType;

// A cell as text, for a table of expected reads: "NULL" for SQL NULL, the
// bytes of texts and binaries as they are, instants in UTC.
std::string celula(const QVariant& v, FieldType tipo) {
  if (!v.isValid()) return "NULL";
  switch (tipo) {
    case FieldType::Bool:
      return v.userType() == QMetaType::Bool ? (v.toBool() ? "true" : "false") : "?";
    case FieldType::Int8:
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
      return std::to_string(v.toLongLong());
    case FieldType::UInt8:
    case FieldType::UInt16:
    case FieldType::UInt32:
    case FieldType::UInt64:
      return std::to_string(v.toULongLong());
    case FieldType::DateTime:
    case FieldType::Timestamp:
      return v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    case FieldType::Date:
      return v.toDate().toString(Qt::ISODate).toStdString();
    case FieldType::Time:
      return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
    case FieldType::String:
      return v.userType() == QMetaType::QString ? v.toString().toStdString() : "?";
    case FieldType::Bytes: {
      if (v.userType() != qMetaTypeId<ByteVector>()) return "?";
      const auto b = v.value<ByteVector>();
      return std::string(b.begin(), b.end());
    }
  }
  return "?";
}

class LeituraDeColunas : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), erro)) << erro.code().message(); }

  void executar(const std::string& sql) {
    db.exec(QString::fromStdString(sql), erro);
    ASSERT_FALSE(erro.hasError()) << sql << ": "
                                  << (erro.driverError() ? erro.driverError()->message().toStdString()
                                                         : erro.code().message());
  }

  // The rows of a one-column SELECT read the way a repository reads them:
  // every row first, the stack looked at after the last.
  struct leitura {
    std::vector<std::string> celulas;
    int tipo = -1;
    int codigo = 0;
  };
  leitura ler(const std::string& sql, bool preparado) {
    leitura l;
    velk::core::v6::result::stack s;
    const QString texto = QString::fromStdString(sql);
    TOVRA::Sql::PreparedStatement st;
    TOVRA::Sql::Result r;
    if (preparado) {
      st = db.prepare(texto, s);
      if (s.failed()) {
        l.codigo = s.get_value();
        return l;
      }
      r = st.execute(s);
    } else {
      r = db.exec(texto, s);
    }
    while (r.next(s)) {
      l.tipo = static_cast<int>(r.field(0).type());
      l.celulas.push_back(celula(r.row().value(std::size_t{0}), r.field(0).type()));
    }
    l.codigo = s.failed() ? s.get_value() : 0;
    return l;
  }

  tovra::test::fresh_database fresh{"tovra_sql_colunas"};
  Database db;
  Error erro;
};

// Every column type the server answers with, from table columns and from
// expressions over them (which come in other type codes), is read the same
// through a plain query and a prepared statement, or fails the read with
// code 8; never a statement that seems to have had no rows.
TEST_F(LeituraDeColunas, EveryTypeIsReadAlikeOnBothRoadsOrFailsTheStack) {
  executar(
      "CREATE TABLE c (b TINYINT(1), i8 TINYINT, u16 SMALLINT UNSIGNED, i24 MEDIUMINT, i32 INT, u64 BIGINT UNSIGNED, "
      "dc DECIMAL(10,2), fl FLOAT, db DOUBLE, y YEAR, bt BIT(3), d DATE, dz DATE, tm TIME(6), dt DATETIME(6), "
      "ts TIMESTAMP(3) NULL, ch CHAR(3), vc VARCHAR(10), bn BINARY(3), vb VARBINARY(5), tt TINYTEXT, tx TEXT, "
      "mt MEDIUMTEXT, lt LONGTEXT, tb TINYBLOB, bl BLOB, mb MEDIUMBLOB, lb LONGBLOB, e ENUM('a','b'), "
      "st SET('x','y'), j JSON, vazio VARCHAR(10), nulo VARCHAR(10)) DEFAULT CHARSET=utf8mb4");
  // Long values, far past any buffer a row is first fetched into.
  const std::string longo = [] {
    std::string t;
    for (int i = 0; i < 300000; ++i) t += "ç";
    return t;
  }();
  std::string binario(70000, '\0');
  for (std::size_t i = 0; i < binario.size(); ++i) binario[i] = static_cast<char>(1 + i % 250);
  executar(
      "INSERT INTO c VALUES (1, -128, 65535, -8388608, -2147483648, 18446744073709551615, 12.5, 1.5, 2.5, 2024, "
      "b'101', '2024-02-29', '0000-00-00', '10:20:30.123456', '2024-05-01 10:20:30.654321', "
      "'2024-05-01 10:20:30.250', 'abc', 'ação', 'x\\0y', 'ab', 'tiny', 'texto', 'médio', REPEAT('ç', 300000), "
      "'tb', 'blob', 'mb', UNHEX('" +
      [&] {
        std::string hex;
        static const char* digitos = "0123456789ABCDEF";
        for (unsigned char ch : binario) {
          hex += digitos[ch >> 4];
          hex += digitos[ch & 15];
        }
        return hex;
      }() +
      "'), 'b', 'x,y', '{\"a\": 1}', '', NULL)");
  executar("CREATE TABLE n (id INT)");
  executar("INSERT INTO n VALUES (3), (1), (2)");

  const int falha = -1;
  struct caso {
    std::string expressao;
    int tipo;  // the FieldType read, or falha
    std::string esperado;
  };
  const caso casos[] = {
      {"b", int(FieldType::Bool), "true"},
      {"i8", int(FieldType::Int8), "-128"},
      {"u16", int(FieldType::UInt16), "65535"},
      {"i24", int(FieldType::Int32), "-8388608"},
      {"i32", int(FieldType::Int32), "-2147483648"},
      {"u64", int(FieldType::UInt64), "18446744073709551615"},
      {"COUNT(*)", int(FieldType::Int64), "1"},
      {"d", int(FieldType::Date), "2024-02-29"},
      {"tm", int(FieldType::Time), "10:20:30.123"},
      {"dt", int(FieldType::DateTime), "2024-05-01 10:20:30.654"},
      {"ts", int(FieldType::Timestamp), "2024-05-01 10:20:30.250"},
      {"ch", int(FieldType::String), "abc"},
      {"vc", int(FieldType::String), "ação"},
      {"e", int(FieldType::String), "b"},
      {"st", int(FieldType::String), "x,y"},
      {"CAST('::1' AS INET6)", int(FieldType::String), "::1"},
      {"JSON_OBJECT('a', 1)", int(FieldType::String), "{\"a\": 1}"},
      {"bn", int(FieldType::Bytes), std::string("x\0y", 3)},
      {"vb", int(FieldType::Bytes), "ab"},
      {"tt", int(FieldType::Bytes), "tiny"},
      {"tx", int(FieldType::Bytes), "texto"},
      {"mt", int(FieldType::Bytes), "médio"},
      {"lt", int(FieldType::Bytes), longo},
      {"tb", int(FieldType::Bytes), "tb"},
      {"bl", int(FieldType::Bytes), "blob"},
      {"mb", int(FieldType::Bytes), "mb"},
      {"lb", int(FieldType::Bytes), binario},
      {"j", int(FieldType::Bytes), "{\"a\": 1}"},
      // Expressions over texts and blobs come as TINY, MEDIUM and LONG BLOB.
      {"CAST((SELECT GROUP_CONCAT(id ORDER BY id) FROM n) AS CHAR)", int(FieldType::Bytes), "1,2,3"},
      {"(SELECT GROUP_CONCAT(id ORDER BY id) FROM n)", int(FieldType::Bytes), "1,2,3"},
      {"CAST('a' AS CHAR(20000000))", int(FieldType::Bytes), "a"},
      {"COALESCE(tb, tb)", int(FieldType::Bytes), "tb"},
      {"UPPER(tx)", int(FieldType::Bytes), "TEXTO"},
      {"IFNULL(mt, '')", int(FieldType::Bytes), "médio"},
      {"CONCAT(lt, '')", int(FieldType::Bytes), longo},
      {"REPEAT('ç', 300000)", int(FieldType::Bytes), longo},
      // Empty values and NULLs.
      {"vazio", int(FieldType::String), ""},
      {"CAST('' AS BINARY)", int(FieldType::Bytes), ""},
      {"nulo", int(FieldType::String), "NULL"},
      {"IF(b, NULL, tx)", int(FieldType::Bytes), "NULL"},
      {"IF(b, NULL, lb)", int(FieldType::Bytes), "NULL"},
      {"IF(b, NULL, u64)", int(FieldType::UInt64), "NULL"},
      {"IF(b, NULL, dt)", int(FieldType::DateTime), "NULL"},
      {"IF(b, NULL, ts)", int(FieldType::Timestamp), "NULL"},
      {"IF(b, NULL, tm)", int(FieldType::Time), "NULL"},
      // Types the layer does not read, and values that are none of their type.
      {"dc", falha, ""},
      {"fl", falha, ""},
      {"db", falha, ""},
      {"y", falha, ""},
      {"bt", falha, ""},
      {"NULL", falha, ""},
      {"POINT(1, 1)", falha, ""},
      {"dz", falha, ""},
      {"SEC_TO_TIME(90000)", falha, ""},
      {"SEC_TO_TIME(-60)", falha, ""},
  };
  for (const auto& c : casos) {
    for (const bool preparado : {false, true}) {
      SCOPED_TRACE(c.expressao + (preparado ? " (prepared)" : " (plain)"));
      const leitura l = ler("SELECT " + c.expressao + " FROM c", preparado);
      if (c.tipo == falha) {
        EXPECT_EQ(l.codigo, 8);
        EXPECT_TRUE(l.celulas.empty());
        continue;
      }
      ASSERT_EQ(l.codigo, 0);
      ASSERT_EQ(l.celulas.size(), 1u);
      EXPECT_EQ(l.tipo, c.tipo);
      EXPECT_TRUE(l.celulas[0] == c.esperado) << l.celulas[0].substr(0, 80) << " (" << l.celulas[0].size() << " bytes)";
    }
  }
}

// A statement that failed, however it failed, fails the stack again at
// every read of its rows.
TEST_F(LeituraDeColunas, AFailedStatementFailsEveryReadOfItsRows) {
  struct caso {
    const char* sql;
    int codigo;
  };
  const caso casos[] = {
      {"SELECT 1.5 AS d", 8},
      {"SELECT * FROM nao_existe", 12},
      {"SELEC 1", 12},
  };
  for (const auto& c : casos) {
    for (const bool preparado : {false, true}) {
      SCOPED_TRACE(std::string(c.sql) + (preparado ? " (prepared)" : " (plain)"));
      const leitura l = ler(c.sql, preparado);
      EXPECT_EQ(l.codigo, c.codigo);
      EXPECT_TRUE(l.celulas.empty());
    }
    velk::core::v6::result::stack s;
    auto r = db.exec(QString::fromUtf8(c.sql), s);
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(r.next(s));
      ASSERT_EQ(s.size(), 1u) << c.sql;
      EXPECT_EQ(s.get_value(), c.codigo) << c.sql;
    }
    TOVRA::Sql::Result movido = std::move(r);
    EXPECT_FALSE(movido.next(erro));
    EXPECT_EQ(erro.code().value(), c.codigo) << c.sql;
  }

  // A failure the record held before a statement ran is not the statement's.
  executar("CREATE TABLE n (id INT)");
  executar("INSERT INTO n VALUES (7), (8)");
  auto st = db.prepare(QStringLiteral("SELECT id FROM n WHERE id = :v"), erro);
  ASSERT_FALSE(erro.hasError());
  EXPECT_FALSE(st.bindValue(QStringLiteral(":w"), TOVRA::Sql::Value(std::int32_t(1)), erro));
  EXPECT_EQ(erro.code().value(), 10);
  ASSERT_TRUE(st.bindValue(QStringLiteral(":v"), TOVRA::Sql::Value(std::int32_t(7)), erro));
  auto r = st.execute(erro);
  erro.clear();
  ASSERT_TRUE(r.next(erro)) << erro.code().message();
  EXPECT_EQ(r.row().value(QStringLiteral("id")).toInt(), 7);
}

}  // namespace
