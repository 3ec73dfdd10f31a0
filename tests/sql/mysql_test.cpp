#include "sql/chave_duplicada.h"
#include "sql/database.h"
#include "sql/error_kind.h"
#include "sql/test_url.h"

#include "support/mariadb.h"
#include "support/proxy_banco.h"

#include "velk/log/capturing.h"
#include "velk/log/log.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using TOVRA::Sql::ByteVector;
using TOVRA::Sql::Database;
using TOVRA::Sql::Error;
using TOVRA::Sql::FieldType;
using TOVRA::Sql::Value;

// The lines of the reconnect rule among the captured records.
std::size_t reconnectLines() {
  std::size_t n = 0;
  for (const auto& r : velk::log::v6::capturing::get_records()) {
    if (r.category_name == "tovra.database" && r.log_level == velk::log::v6::level::warning &&
        r.message == "Conexão com o banco de dados perdida, uma nova será aberta") {
      ++n;
    }
  }
  return n;
}

// What a call left in the record, for a failure message.
std::string descricao(const Error& error) {
  if (!error.hasError()) return "no error";
  return error.driverError() ? error.driverError()->message().toStdString() : error.code().message();
}

// Captures the log records for the life of the object.
struct CapturedLog {
  CapturedLog() {
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, stack);
    velk::log::v6::capturing::clear();
  }
  ~CapturedLog() { velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, stack); }
  velk::core::v6::result::stack stack;
};

// A statement of a case table, by the road it takes.
struct comando_nomeado {
  const char* nome;
  std::function<void()> comando;
};

class MysqlTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), error))
        << error.code().message() << " " << (error.driverError() ? error.driverError()->message().toStdString() : "");
  }

  void run(const char* sql) {
    db.exec(QString::fromUtf8(sql), error);
    ASSERT_FALSE(error.hasError()) << sql << ": "
                                   << (error.driverError() ? error.driverError()->message().toStdString()
                                                           : error.code().message());
  }

  // The one row of a prepared SELECT.
  TOVRA::Sql::Row selectOne(const char* sql) {
    auto statement = db.prepare(QString::fromUtf8(sql), error);
    EXPECT_FALSE(error.hasError()) << sql;
    auto result = statement.execute(error);
    EXPECT_FALSE(error.hasError()) << sql;
    EXPECT_TRUE(result.next(error)) << sql;
    return result.row();
  }

  tovra::test::fresh_database fresh{"tovra_sql"};
  Database db;
  Error error;
};

// Every alternative of Value goes in through a prepared statement and comes
// back through both kinds of result.
TEST_F(MysqlTest, EveryValueAlternativeRoundTrips) {
  run("CREATE TABLE t (id INT, v_text VARCHAR(600), v_date DATE, v_time TIME(3), v_datetime DATETIME(3), "
      "v_blob LONGBLOB, v_bool TINYINT(1), v_i8 TINYINT, v_i16 SMALLINT, v_i32 INT, v_i64 BIGINT, "
      "v_u8 TINYINT UNSIGNED, v_u16 SMALLINT UNSIGNED, v_u32 INT UNSIGNED, v_u64 BIGINT UNSIGNED, "
      "v_ts TIMESTAMP(3) NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
  const std::string digitos = "3524051234567800019555001000000123100000123";
  auto chave = velk::erp::v10::erfb::chave_acesso::from_string(
      digitos + std::to_string(velk::erp::v10::erfb::chave_acesso::calcular_digito(digitos)));
  ASSERT_TRUE(chave.has_value());

  const QString text = QString::fromUtf8("ação 😀 ") + QString(500, QLatin1Char('x'));
  const QDateTime brasilia(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::OffsetFromUTC, -10800);
  const velk::core::v6::datetime velkBrasilia(velk::core::v6::date(1, 5, 2024), velk::core::v6::time(10, 0, 0, 0),
                                              -10800);
  ByteVector blob(70000);
  for (std::size_t i = 0; i < blob.size(); ++i) {
    blob[i] = static_cast<unsigned char>(i * 7);
  }

  struct caso {
    int id;
    const char* coluna;
    Value valor;
  };
  const caso casos[] = {
      {1, "v_text", Value(text)},
      {2, "v_text", Value(std::string("utf-8 ação"))},
      {3, "v_text", Value(*chave)},
      {4, "v_date", Value(QDate(2024, 2, 29))},
      {5, "v_time", Value(QTime(23, 59, 58, 125))},
      {6, "v_datetime", Value(brasilia)},
      {7, "v_datetime", Value(velkBrasilia)},
      {8, "v_blob", Value(blob)},
      {9, "v_blob", Value(velk::core::v6::byte_array::from_string("bytes\0x"))},
      {10, "v_bool", Value(true)},
      {11, "v_i8", Value(std::int8_t(-128))},
      {12, "v_i16", Value(std::int16_t(-1))},
      {13, "v_i32", Value(std::int32_t(-2147483647 - 1))},
      {14, "v_i64", Value(std::int64_t(-9223372036854775807LL - 1))},
      {15, "v_u8", Value(std::uint8_t(255))},
      {16, "v_u16", Value(std::uint16_t(65535))},
      {17, "v_u32", Value(std::uint32_t(4294967295u))},
      {18, "v_u64", Value(std::uint64_t(18446744073709551615ull))},
      {19, "v_ts", Value(TOVRA::Sql::Timestamp{brasilia})},
      {20, "v_text", Value(TOVRA::Sql::Null{})},
      {21, "v_text", Value(QString(""))},
      {22, "v_blob", Value(ByteVector())},
  };
  for (const auto& c : casos) {
    auto insert =
        db.prepare(QStringLiteral("INSERT INTO t (id, %1) VALUES (:id, :v)").arg(QLatin1String(c.coluna)), error);
    ASSERT_FALSE(error.hasError()) << c.coluna;
    ASSERT_TRUE(insert.bindValue(QStringLiteral(":id"), Value(std::int32_t(c.id)), error));
    ASSERT_TRUE(insert.bindValue(QStringLiteral(":v"), c.valor, error));
    auto result = insert.execute(error);
    ASSERT_FALSE(error.hasError()) << c.id << " " << error.code().message() << " "
                                   << (error.driverError() ? error.driverError()->message().toStdString() : "");
    EXPECT_EQ(result.numRowsAffected(), 1u);
  }

  // What the server stored, as text.
  struct armazenado {
    int id;
    const char* sql;
    const char* esperado;
  };
  const armazenado textos[] = {
      {3, "LEFT(v_text, 43)", "3524051234567800019555001000000123100000123"},
      {6, "DATE_FORMAT(v_datetime, '%Y-%m-%d %H:%i:%s.%f')", "2024-05-01 10:00:00.250000"},
      {7, "DATE_FORMAT(v_datetime, '%Y-%m-%d %H:%i:%s')", "2024-05-01 10:00:00"},
      {19, "DATE_FORMAT(v_ts, '%Y-%m-%d %H:%i:%s')", "2024-05-01 13:00:00"},
      {12, "CAST(v_i16 AS CHAR)", "-1"},
      {16, "CAST(v_u16 AS CHAR)", "65535"},
      {20, "IF(v_text IS NULL, 'null', 'not null')", "null"},
      {21, "IF(v_text IS NULL, 'null', CONCAT('[', v_text, ']'))", "[]"},
      {22, "CONCAT(v_blob IS NULL, ':', LENGTH(v_blob))", "0:0"},
  };
  for (const auto& c : textos) {
    auto result =
        db.exec(QStringLiteral("SELECT %1 AS v FROM t WHERE id = %2").arg(QLatin1String(c.sql)).arg(c.id), error);
    ASSERT_FALSE(error.hasError()) << c.sql;
    ASSERT_TRUE(result.next(error)) << c.sql;
    EXPECT_EQ(result.row().value(QStringLiteral("v")).toString().toStdString(), c.esperado) << c.sql;
  }

  // Read back through a statement and through a plain query: same values.
  for (const bool prepared : {true, false}) {
    auto readValue = [&](int id, const char* column) {
      const QString sql = QStringLiteral("SELECT %1 FROM t WHERE id = %2").arg(QLatin1String(column)).arg(id);
      TOVRA::Sql::Result result;
      if (prepared) {
        auto statement = db.prepare(sql, error);
        result = statement.execute(error);
      } else {
        result = db.exec(sql, error);
      }
      EXPECT_TRUE(result.next(error)) << column << " " << error.code().message();
      return result.row().value(QString::fromLatin1(column));
    };
    SCOPED_TRACE(prepared ? "prepared" : "plain");
    EXPECT_EQ(readValue(1, "v_text").toString(), text);
    EXPECT_EQ(readValue(2, "v_text").toString(), QString::fromUtf8("utf-8 ação"));
    EXPECT_EQ(readValue(4, "v_date").toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(readValue(5, "v_time").toTime(), QTime(23, 59, 58, 125));
    const QDateTime datetime = readValue(6, "v_datetime").toDateTime();
    EXPECT_EQ(datetime.timeSpec(), Qt::UTC);
    EXPECT_EQ(datetime.date(), QDate(2024, 5, 1));
    EXPECT_EQ(datetime.time(), QTime(10, 0, 0, 250));
    EXPECT_EQ(readValue(8, "v_blob").value<ByteVector>(), blob);
    EXPECT_EQ(readValue(9, "v_blob").value<ByteVector>(), (ByteVector{'b', 'y', 't', 'e', 's'}));
    EXPECT_EQ(readValue(10, "v_bool").userType(), QMetaType::Bool);
    EXPECT_TRUE(readValue(10, "v_bool").toBool());
    EXPECT_EQ(readValue(11, "v_i8").userType(), QMetaType::SChar);
    EXPECT_EQ(readValue(11, "v_i8").toInt(), -128);
    EXPECT_EQ(readValue(12, "v_i16").toInt(), -1);
    EXPECT_EQ(readValue(13, "v_i32").toInt(), -2147483647 - 1);
    EXPECT_EQ(readValue(14, "v_i64").userType(), QMetaType::Long);
    EXPECT_EQ(readValue(14, "v_i64").toLongLong(), -9223372036854775807LL - 1);
    EXPECT_EQ(readValue(15, "v_u8").userType(), QMetaType::UChar);
    EXPECT_EQ(readValue(16, "v_u16").toUInt(), 65535u);
    EXPECT_EQ(readValue(17, "v_u32").userType(), QMetaType::UInt);
    EXPECT_EQ(readValue(18, "v_u64").userType(), QMetaType::ULong);
    EXPECT_EQ(readValue(18, "v_u64").toULongLong(), 18446744073709551615ull);
    EXPECT_EQ(readValue(19, "v_ts").toDateTime().toUTC(), QDateTime(QDate(2024, 5, 1), QTime(13, 0, 0, 250), Qt::UTC));
    const QVariant null = readValue(20, "v_text");
    EXPECT_FALSE(null.isValid());
    EXPECT_FALSE(readValue(10, "v_i8").isValid());
    const QVariant emptyText = readValue(21, "v_text");
    EXPECT_EQ(emptyText.userType(), QMetaType::QString);
    EXPECT_TRUE(emptyText.toString().isEmpty());
    EXPECT_TRUE(readValue(22, "v_blob").value<ByteVector>().empty());
  }
}

TEST_F(MysqlTest, StatementRowsOfDifferentLengthsDecodeExactlyTheirOwnBytes) {
  run("CREATE TABLE t (id INT, s VARCHAR(100), b BLOB) DEFAULT CHARSET=utf8mb4");
  run("INSERT INTO t VALUES (1, 'curto', 'x'), (2, 'um texto bem mais longo', 'yyyyyyyy'), (3, '', ''), "
      "(4, 'ab', NULL)");
  auto statement = db.prepare(QStringLiteral("SELECT s, b FROM t ORDER BY id"), error);
  auto result = statement.execute(error);
  ASSERT_FALSE(error.hasError());
  const char* esperados[] = {"curto", "um texto bem mais longo", "", "ab"};
  for (const char* esperado : esperados) {
    ASSERT_TRUE(result.next(error));
    EXPECT_EQ(result.row().value(QStringLiteral("s")).toString().toStdString(), esperado);
  }
  EXPECT_FALSE(result.next(error));
  EXPECT_FALSE(error.hasError());
  EXPECT_FALSE(result.next(error));
  EXPECT_EQ(result.fieldCount(), 2u);

  // Results keep their connection: they outlive the handle that made them.
  auto plain = db.exec(QStringLiteral("SELECT s FROM t ORDER BY id"), error);
  auto statementResult = db.prepare(QStringLiteral("SELECT s FROM t ORDER BY id"), error).execute(error);
  db = Database();
  ASSERT_TRUE(plain.next(error));
  EXPECT_EQ(plain.row().value(QStringLiteral("s")).toString(), QStringLiteral("curto"));
  ASSERT_TRUE(statementResult.next(error));
  EXPECT_EQ(statementResult.row().value(QStringLiteral("s")).toString(), QStringLiteral("curto"));
  EXPECT_EQ(result.field(1).type(), FieldType::Bytes);
  EXPECT_THROW(result.field(2), std::out_of_range);
}

TEST_F(MysqlTest, ParametersNotBoundGoOutAsNullAndRepeatedExecutesReuseTheBinds) {
  run("CREATE TABLE t (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, a INT, b INT)");
  auto insert = db.prepare(QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)"), error);
  ASSERT_FALSE(error.hasError());
  auto unbound = insert.execute(error);
  EXPECT_EQ(error.code().value(), 11);

  error.clear();
  ASSERT_TRUE(insert.bindValue(QStringLiteral(":a"), Value(std::int32_t(5)), error));
  EXPECT_FALSE(insert.bindValue(QStringLiteral("a"), Value(std::int32_t(5)), error));
  EXPECT_EQ(error.code().value(), 10);
  error.clear();
  auto first = insert.execute(error);
  auto second = insert.execute(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(second.lastInsertId(), first.lastInsertId() + 1);

  auto result = db.exec(QStringLiteral("SELECT COUNT(*) AS n FROM t WHERE a = 5 AND b IS NULL"), error);
  ASSERT_TRUE(result.next(error));
  EXPECT_EQ(result.row().value(QStringLiteral("n")).toInt(), 2);

  // A repeated name is bound once for every position.
  auto twice = db.prepare(QStringLiteral("SELECT COUNT(*) AS n FROM t WHERE a = :v OR b = :v"), error);
  ASSERT_TRUE(twice.bindValue(QStringLiteral(":v"), Value(std::int32_t(5)), error));
  auto counted = twice.execute(error);
  ASSERT_TRUE(counted.next(error));
  EXPECT_EQ(counted.row().value(QStringLiteral("n")).toInt(), 2);
}

// Statement rows stay on the server until fetched. A result that goes away
// before its last row must hand the session back, or the next statement
// finds it busy and the handle drops into a new connection.
TEST_F(MysqlTest, AResultDestroyedBeforeItsLastRowGivesTheConnectionBack) {
  run("CREATE TABLE t (id INT)");
  run("INSERT INTO t VALUES (1), (2), (3)");
  auto connectionId = [this] {
    auto id = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
    EXPECT_TRUE(id.next(error));
    return id.row().value(QStringLiteral("id")).toULongLong();
  };
  CapturedLog log;
  const auto first = connectionId();
  for (const int read : {0, 1, 3, 4}) {
    SCOPED_TRACE(read);
    auto statement = db.prepare(QStringLiteral("SELECT id FROM t ORDER BY id"), error);
    {
      auto result = statement.execute(error);
      ASSERT_FALSE(error.hasError());
      for (int i = 0; i < read; ++i) {
        EXPECT_EQ(result.next(error), i < 3);
      }
    }
    EXPECT_EQ(connectionId(), first);
    // The statement itself stays usable.
    auto again = statement.execute(error);
    ASSERT_TRUE(again.next(error));
    EXPECT_EQ(again.row().value(QStringLiteral("id")).toInt(), 1);
  }

  // A result left from an earlier run of the statement leaves the rows of
  // the later run alone.
  auto statement = db.prepare(QStringLiteral("SELECT id FROM t ORDER BY id"), error);
  auto stale = std::make_unique<TOVRA::Sql::Result>(statement.execute(error));
  ASSERT_TRUE(stale->next(error));
  auto current = statement.execute(error);
  ASSERT_FALSE(error.hasError());
  stale.reset();
  int rows = 0;
  while (current.next(error)) {
    ++rows;
  }
  EXPECT_FALSE(error.hasError());
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(connectionId(), first);
  EXPECT_EQ(reconnectLines(), 0u);
}

TEST_F(MysqlTest, UpdateCountsMatchedRowsSoAVersionGuardSeesUnchangedRows) {
  run("CREATE TABLE t (id INT PRIMARY KEY, versao BIGINT UNSIGNED)");
  run("INSERT INTO t VALUES (1, 7)");
  struct caso {
    const char* sql;
    std::uint64_t linhas;
  };
  const caso casos[] = {
      {"UPDATE t SET versao = 7 WHERE id = 1 AND versao = 7", 1},  // matched, nothing changed
      {"UPDATE t SET versao = 8 WHERE id = 1 AND versao = 7", 1},
      {"UPDATE t SET versao = 9 WHERE id = 1 AND versao = 7", 0},  // outdated version
  };
  for (const auto& c : casos) {
    auto result = db.exec(QString::fromUtf8(c.sql), error);
    ASSERT_FALSE(error.hasError());
    EXPECT_EQ(result.numRowsAffected(), c.linhas) << c.sql;
  }
}

TEST_F(MysqlTest, StrictSessionRefusesTooLongValuesAndRunsInUtc) {
  run("CREATE TABLE t (s VARCHAR(3)) ENGINE=InnoDB");
  auto insert = db.prepare(QStringLiteral("INSERT INTO t VALUES (:s)"), error);
  ASSERT_TRUE(insert.bindValue(QStringLiteral(":s"), Value(QStringLiteral("abcd")), error));
  insert.execute(error);
  ASSERT_EQ(error.code().value(), 12);
  EXPECT_EQ(error.driverError()->code(), QStringLiteral("1406"));

  auto zone = db.exec(QStringLiteral("SELECT @@session.time_zone AS tz, @@character_set_connection AS cs, "
                                     "@@session.sql_mode AS mode"),
                      error);
  ASSERT_TRUE(zone.next(error));
  EXPECT_TRUE(zone.row().value(QStringLiteral("mode")).toString().contains(QStringLiteral("STRICT_ALL_TABLES")));
  EXPECT_EQ(zone.row().value(QStringLiteral("tz")).toString(), QStringLiteral("+00:00"));
  EXPECT_EQ(zone.row().value(QStringLiteral("cs")).toString(), QStringLiteral("utf8mb4"));
}

// A DATETIME cell is a wall-clock without zone and the server's own stamps
// are UTC, whatever zone the host runs in (ctest runs this program under
// several): 00:30 of 2018-11-04 never happened in São Paulo, and a moment of
// this process's clock is stored as its UTC wall-clock.
TEST_F(MysqlTest, DatesNeverTakeTheHostsZone) {
  run("CREATE TABLE t (id INT, d DATETIME(3), carimbo DATETIME DEFAULT CURRENT_TIMESTAMP) ENGINE=InnoDB");
  run("INSERT INTO t (id, d) VALUES (1, '2018-11-04 00:30:00.000'), (2, '2024-05-01 10:00:00.250')");
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
  auto insert = db.prepare(QStringLiteral("INSERT INTO t (id, d) VALUES (3, :d)"), error);
  ASSERT_TRUE(insert.bindValue(QStringLiteral(":d"), Value(local), error));
  insert.execute(error);
  ASSERT_FALSE(error.hasError());

  auto stored =
      db.exec(QStringLiteral("SELECT DATE_FORMAT(d, '%Y-%m-%d %H:%i:%s.%f') AS v FROM t WHERE id = 3"), error);
  ASSERT_TRUE(stored.next(error));
  EXPECT_EQ(stored.row().value(QStringLiteral("v")).toString(),
            local.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz000")));

  const QDateTime esperados[] = {QDateTime(QDate(2018, 11, 4), QTime(0, 30), Qt::UTC),
                                 QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::UTC), local.toUTC()};
  for (const bool prepared : {true, false}) {
    SCOPED_TRACE(prepared ? "prepared" : "plain");
    const QString sql = QStringLiteral("SELECT id, d, carimbo FROM t ORDER BY id");
    TOVRA::Sql::PreparedStatement statement;
    TOVRA::Sql::Result result;
    if (prepared) {
      statement = db.prepare(sql, error);
      result = statement.execute(error);
    } else {
      result = db.exec(sql, error);
    }
    for (const QDateTime& esperado : esperados) {
      ASSERT_TRUE(result.next(error));
      const QDateTime lido = result.row().value(QStringLiteral("d")).toDateTime();
      EXPECT_EQ(lido.timeSpec(), Qt::UTC);
      EXPECT_EQ(lido.date(), esperado.date());
      EXPECT_EQ(lido.time(), esperado.time());
      const QDateTime carimbo = result.row().value(QStringLiteral("carimbo")).toDateTime();
      EXPECT_LT(std::abs(carimbo.msecsTo(QDateTime::currentDateTimeUtc())), 10'000)
          << carimbo.toString(Qt::ISODate).toStdString();
    }
  }
}

TEST_F(MysqlTest, UnreadableColumnTypesFailTheReadWithCode8) {
  for (const char* sql : {"SELECT NULL", "SELECT CAST(1.5 AS DECIMAL(4,2)) AS d", "SELECT 1.5e0 AS f"}) {
    auto result = db.exec(QString::fromUtf8(sql), error);
    EXPECT_EQ(error.code().value(), 8) << sql;
    EXPECT_FALSE(result.next(error));
    auto statement = db.prepare(QString::fromUtf8(sql), error);
    ASSERT_FALSE(error.hasError()) << sql;
    statement.execute(error);
    EXPECT_EQ(error.code().value(), 8) << sql;
  }
}

TEST_F(MysqlTest, StatementErrorsAndResultShapes) {
  auto twoStatements = db.exec(QStringLiteral("SELECT 1; SELECT 2"), error);
  EXPECT_EQ(error.code().value(), 12);

  db.prepare(QStringLiteral("SELECT * FROM nao_existe"), error);
  ASSERT_EQ(error.code().value(), 12);
  EXPECT_EQ(error.driverError()->code(), QStringLiteral("1146"));

  db.prepare(QStringLiteral("SELECT ?, :a"), error);
  EXPECT_EQ(error.code().value(), 11);

  run("CREATE TABLE t (id INT)");
  auto empty = db.exec(QStringLiteral("SELECT id FROM t"), error);
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(empty.fieldCount(), 1u);
  EXPECT_FALSE(empty.next(error));
  EXPECT_FALSE(error.hasError());
  EXPECT_EQ(empty.numRowsAffected(), 0u);

  velk::core::v6::result::stack stack;
  stack.push_item(tovra::sql::status_category::instance(), 3);
  db.exec(QStringLiteral("SELECT 1"), stack);
  EXPECT_TRUE(stack.empty());
  db.exec(QStringLiteral("SELEC 1"), stack);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.get_value(), 12);
}

// A second row with a taken unique key is told apart from every other
// failure, through a plain and a prepared statement, under the items a
// repository adds over it.
TEST_F(MysqlTest, ADuplicateKeyIsToldApartFromOtherFailures) {
  run("CREATE TABLE u (id INT PRIMARY KEY, k CHAR(4) UNIQUE)");
  run("INSERT INTO u VALUES (1, 'a')");
  velk::core::v6::result::stack stack;
  const struct {
    const char* sql;
    bool duplicada;
  } casos[] = {
      {"INSERT INTO u VALUES (1, 'b')", true},      {"INSERT INTO u VALUES (2, 'a')", true},
      {"INSERT INTO u VALUES (3, 'c')", false},     {"INSERT INTO u VALUES (4, 'abcdef')", false},
      {"INSERT INTO nao_existe VALUES (1)", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sql);
    db.exec(QString::fromUtf8(c.sql), stack);
    EXPECT_EQ(tovra::sql::chave_duplicada(stack), c.duplicada);
  }
  auto st = db.prepare(QStringLiteral("INSERT INTO u VALUES (:id, :k)"), stack);
  ASSERT_TRUE(stack.empty());
  ASSERT_TRUE(st.bindValue(QStringLiteral(":id"), Value(std::int32_t{9}), stack));
  ASSERT_TRUE(st.bindValue(QStringLiteral(":k"), Value(QStringLiteral("a")), stack));
  st.execute(stack);
  stack.push_item(tovra::sql::status_category::instance(), 7);
  EXPECT_TRUE(tovra::sql::chave_duplicada(stack));
  EXPECT_FALSE(tovra::sql::chave_duplicada(velk::core::v6::result::stack()));
}

TEST_F(MysqlTest, KilledConnectionIsReopenedBeforeTheNextStatement) {
  auto id = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
  ASSERT_TRUE(id.next(error));
  const auto first = id.row().value(QStringLiteral("id")).toULongLong();

  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "KILL " + std::to_string(first));

  CapturedLog log;
  EXPECT_FALSE(db.ping());
  auto again =
      db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id, @@session.time_zone AS tz, DATABASE() AS db"), error);
  ASSERT_FALSE(error.hasError()) << error.code().message();
  // The lost session is logged once, with the client library's errno.
  EXPECT_EQ(reconnectLines(), 1u);
  const auto records = velk::log::v6::capturing::get_records();
  ASSERT_FALSE(records.empty());
  ASSERT_FALSE(records.back().fields.empty());
  EXPECT_EQ(records.back().fields.front().name, "errno");
  EXPECT_FALSE(records.back().fields.front().value.empty());
  ASSERT_TRUE(again.next(error));
  EXPECT_NE(again.row().value(QStringLiteral("id")).toULongLong(), first);
  EXPECT_EQ(again.row().value(QStringLiteral("tz")).toString(), QStringLiteral("+00:00"));
  EXPECT_EQ(again.row().value(QStringLiteral("db")).toString().toStdString(), fresh.name());

  // After close, the next statement reopens with the kept URL, quietly:
  // nothing was lost.
  db.close();
  EXPECT_FALSE(db.ping());
  db.exec(QStringLiteral("SELECT 1"), error);
  EXPECT_FALSE(error.hasError());
  EXPECT_TRUE(db.ping());
  EXPECT_EQ(reconnectLines(), 1u);
}

// A session lost inside a transaction takes the transaction with it: the
// next statement of it fails rather than run on its own in a new session,
// and so does the COMMIT, until the ROLLBACK lets the session go.
TEST_F(MysqlTest, ASessionLostInATransactionFailsTheNextStatementInsteadOfReopening) {
  run("CREATE TABLE t (id INT) ENGINE=InnoDB");
  auto admin = tovra::test::admin_connection();
  CapturedLog log;
  // A statement the session keeps from an earlier call fails the same way.
  const QString mantida = QStringLiteral("INSERT INTO t VALUES (3)");
  const comando_nomeado casos[] = {
      {"exec", [&] { db.exec(QStringLiteral("INSERT INTO t VALUES (2)"), error); }},
      {"prepare", [&] { db.prepare(QStringLiteral("INSERT INTO t VALUES (2)"), error); }},
      {"kept statement", [&] { db.prepare(mantida, error); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    run("START TRANSACTION");
    run("INSERT INTO t VALUES (1)");
    db.prepare(mantida, error);
    ASSERT_FALSE(error.hasError());
    auto current = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
    ASSERT_TRUE(current.next(error));
    tovra::test::execute(admin.get(),
                         "KILL " + std::to_string(current.row().value(QStringLiteral("id")).toULongLong()));
    velk::log::v6::capturing::clear();
    c.comando();
    EXPECT_EQ(error.code().value(), 7);
    EXPECT_FALSE(error.driverError());
    error.clear();
    db.exec(QStringLiteral("COMMIT"), error);
    EXPECT_EQ(error.code().value(), 7);
    error.clear();
    const auto records = velk::log::v6::capturing::get_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Conexão com o banco de dados perdida durante uma transação");
    EXPECT_FALSE(db.ping());
    // The ROLLBACK lets the dead session go: the next statement opens anew.
    run("ROLLBACK");
    EXPECT_FALSE(db.inTransaction());
  }
  auto count = db.exec(QStringLiteral("SELECT COUNT(*) AS n FROM t"), error);
  ASSERT_FALSE(error.hasError());
  ASSERT_TRUE(count.next(error));
  EXPECT_EQ(count.row().value(QStringLiteral("n")).toInt(), 0);
}

// Sessions reset between two statements of a transaction (an RST, as a
// NAT, a load balancer or a proxy restarting sends; the client library
// clears its own transaction flag on the way): the statements after the
// reset and the COMMIT fail without opening a new session, whether they
// go through a plain query, a prepare (a statement the session keeps
// included) or a statement prepared before the reset; nothing of the
// transaction is stored; the loss is logged once, with the statement that
// met it; after the ROLLBACK the next transaction runs on a new session.
TEST_F(MysqlTest, ASessionResetInsideATransactionFailsTheRestOfItUntilItsRollback) {
  run("CREATE TABLE t (id INT) ENGINE=InnoDB");
  tovra::test::proxy_banco relay(fresh.host(), fresh.port());
  Database cortada;
  ASSERT_TRUE(cortada.open(tovra::test::sql_url(fresh, relay.porta()), error));
  const QString preparada = QStringLiteral("INSERT INTO t VALUES (:v)");
  auto preparar_e_rodar = [&](TOVRA::Sql::PreparedStatement& st, int v) {
    if (st.bindValue(QStringLiteral(":v"), Value(std::int32_t{v}), error)) st.execute(error);
  };
  TOVRA::Sql::PreparedStatement guardada;
  struct caso {
    const char* nome;
    std::function<void(int)> inserir;
    // The statement the loss is logged with.
    QString comando;
  };
  const caso casos[] = {
      {"exec", [&](int v) { cortada.exec(QStringLiteral("INSERT INTO t VALUES (%1)").arg(v), error); },
       QStringLiteral("INSERT INTO t VALUES (2)")},
      {"prepare",
       [&](int v) {
         auto st = cortada.prepare(preparada, error);
         if (!error.hasError()) preparar_e_rodar(st, v);
       },
       preparada},
      // Prepared by the first statement of each transaction, run again by the others.
      {"statement prepared before the reset",
       [&](int v) {
         if (v == 1 || v == 4) guardada = cortada.prepare(preparada, error);
         if (!error.hasError()) preparar_e_rodar(guardada, v);
       },
       preparada},
  };
  auto linhas = [&](const char* condicao) {
    auto n = db.exec(QStringLiteral("SELECT COUNT(*) AS n FROM t WHERE %1").arg(QLatin1String(condicao)), error);
    return n.next(error) ? n.row().value(QStringLiteral("n")).toInt() : -1;
  };
  CapturedLog log;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    cortada.exec(QStringLiteral("START TRANSACTION"), error);
    ASSERT_FALSE(error.hasError());
    c.inserir(1);
    ASSERT_FALSE(error.hasError()) << descricao(error);
    const std::size_t sessoes = relay.sessoes();
    const int reiniciadas = relay.sessoes_reiniciadas();
    relay.reiniciar_sessoes();
    ASSERT_EQ(relay.sessoes_reiniciadas(), reiniciadas + 1);
    velk::log::v6::capturing::clear();

    c.inserir(2);
    EXPECT_EQ(TOVRA::Sql::errorKind(error), TOVRA::Sql::ErrorKind::ConnectionLost) << descricao(error);
    error.clear();
    c.inserir(3);
    EXPECT_EQ(error.code().value(), 7);
    EXPECT_FALSE(error.driverError());
    error.clear();
    cortada.exec(QStringLiteral("COMMIT"), error);
    EXPECT_EQ(error.code().value(), 7);
    EXPECT_FALSE(error.driverError());
    error.clear();
    EXPECT_TRUE(cortada.inTransaction());
    EXPECT_EQ(relay.sessoes(), sessoes);
    EXPECT_EQ(linhas("TRUE"), 0);

    std::size_t perdas = 0;
    for (const auto& r : velk::log::v6::capturing::get_records()) {
      if (r.message != "Conexão com o banco de dados perdida durante uma transação") continue;
      ++perdas;
      EXPECT_EQ(r.log_level, velk::log::v6::level::warning);
      bool com_comando = false;
      for (const auto& f : r.fields)
        com_comando = com_comando || (f.name == "comando" && f.value == c.comando.toStdString());
      EXPECT_TRUE(com_comando);
    }
    EXPECT_EQ(perdas, 1u);

    cortada.exec(QStringLiteral("ROLLBACK"), error);
    EXPECT_FALSE(error.hasError()) << descricao(error);
    EXPECT_FALSE(cortada.inTransaction());
    cortada.exec(QStringLiteral("START TRANSACTION"), error);
    ASSERT_FALSE(error.hasError()) << descricao(error);
    c.inserir(4);
    ASSERT_FALSE(error.hasError()) << descricao(error);
    cortada.exec(QStringLiteral("COMMIT"), error);
    ASSERT_FALSE(error.hasError()) << descricao(error);
    EXPECT_EQ(relay.sessoes(), sessoes + 1);
    EXPECT_EQ(linhas("TRUE"), 1);
    EXPECT_EQ(linhas("id = 4"), 1);
    run("DELETE FROM t");
  }
}

// A session killed from another one while its statement runs: the
// statement fails as cut off, with the client library's number, whether
// it ran through a plain or a prepared statement, and the next statement
// opens a new session by itself.
TEST_F(MysqlTest, AStatementCutOffByALostSessionSaysSo) {
  auto admin = tovra::test::admin_connection();
  CapturedLog log;
  const comando_nomeado casos[] = {
      {"exec", [&] { db.exec(QStringLiteral("SELECT SLEEP(20)"), error); }},
      {"prepare",
       [&] {
         auto st = db.prepare(QStringLiteral("SELECT SLEEP(20)"), error);
         if (!error.hasError()) st.execute(error);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto id = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
    ASSERT_TRUE(id.next(error));
    const std::string sessao = id.row().value(QStringLiteral("id")).toString().toStdString();
    std::thread assassino([&] {
      // Once the statement runs on the server.
      for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (mysql_query(admin.get(), ("SELECT 1 FROM information_schema.processlist WHERE id = " + sessao +
                                      " AND info LIKE 'SELECT SLEEP%'")
                                         .c_str()) != 0) {
          continue;
        }
        MYSQL_RES* r = mysql_store_result(admin.get());
        const bool rodando = r != nullptr && mysql_num_rows(r) > 0;
        if (r != nullptr) mysql_free_result(r);
        if (rodando) break;
      }
      tovra::test::execute(admin.get(), "KILL CONNECTION " + sessao);
    });
    const auto inicio = std::chrono::steady_clock::now();
    c.comando();
    assassino.join();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
    ASSERT_EQ(error.code().value(), 15);
    EXPECT_EQ(error.code().message(), "A conexão com o banco de dados foi perdida durante o comando");
    ASSERT_TRUE(error.driverError());
    EXPECT_EQ(error.driverError()->code(), QStringLiteral("2013"));
    EXPECT_EQ(TOVRA::Sql::errorKind(error), TOVRA::Sql::ErrorKind::ConnectionLost);
    auto again = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
    ASSERT_FALSE(error.hasError()) << error.code().message();
    ASSERT_TRUE(again.next(error));
    EXPECT_NE(again.row().value(QStringLiteral("id")).toString().toStdString(), sessao);
  }
}

// Whether a transaction is open follows the server's answers: statements
// that open, keep and end one, plain and prepared; none without a session.
TEST_F(MysqlTest, InTransactionFollowsTheSessionsAnswers) {
  run("CREATE TABLE t (id INT) ENGINE=InnoDB");
  EXPECT_FALSE(db.inTransaction());
  run("START TRANSACTION");
  EXPECT_TRUE(db.inTransaction());
  auto st = db.prepare(QStringLiteral("INSERT INTO t VALUES (1)"), error);
  st.execute(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_TRUE(db.inTransaction());
  run("COMMIT");
  EXPECT_FALSE(db.inTransaction());
  run("BEGIN");
  st.execute(error);
  EXPECT_TRUE(db.inTransaction());
  run("ROLLBACK");
  EXPECT_FALSE(db.inTransaction());
  // Autocommit statements leave none open.
  st.execute(error);
  EXPECT_FALSE(db.inTransaction());
  // Each statement in turn, with whether a transaction is open after its
  // answer: any case and spacing, a savepoint's ROLLBACK TO ends nothing,
  // AND CHAIN opens the next one at once.
  struct passo {
    const char* sql;
    bool aberta;
  };
  constexpr passo passos[] = {
      {"  begin work", true},
      {"SAVEPOINT a", true},
      {"ROLLBACK TO SAVEPOINT a", true},
      {"rollback work to a", true},
      {"COMMIT AND CHAIN", true},
      {"Commit Work", false},
      {"start transaction", true},
      {"ROLLBACK AND NO CHAIN", false},
  };
  for (const auto& p : passos) {
    run(p.sql);
    EXPECT_EQ(db.inTransaction(), p.aberta) << p.sql;
  }
  db.close();
  EXPECT_FALSE(db.inTransaction());
  EXPECT_FALSE(Database().inTransaction());
}

// A failure the server sends among the rows of a prepared statement's
// result, after the statement itself ran, is read as the server gave it:
// a row its query cannot compute fails with that error, and a claim chosen
// as a deadlock's victim half-way through its rows is a conflict, to be run
// again, never a failure without an error behind it.
TEST_F(MysqlTest, AFailureAmongTheRowsOfAPreparedResultIsTheServersOwn) {
  run("CREATE TABLE f (id INT PRIMARY KEY, k INT) ENGINE=InnoDB");
  run("CREATE TABLE g (k INT) ENGINE=InnoDB");
  run("INSERT INTO f VALUES (1, 1), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6)");
  run("INSERT INTO g VALUES (1), (2), (3), (3)");
  auto lerAteFalhar = [&](TOVRA::Sql::Result& result) {
    int linhas = 0;
    while (result.next(error)) ++linhas;
    return linhas;
  };
  {
    auto st = db.prepare(QStringLiteral("SELECT id, (SELECT k FROM g WHERE g.k = f.k) AS v FROM f ORDER BY id"), error);
    auto result = st.execute(error);
    ASSERT_FALSE(error.hasError()) << error.code().message();
    EXPECT_EQ(lerAteFalhar(result), 2);
    ASSERT_TRUE(error.hasError());
    EXPECT_EQ(error.code().value(), 12);
    ASSERT_TRUE(error.driverError());
    EXPECT_EQ(error.driverError()->code().toStdString(), "1242");
    EXPECT_EQ(error.driverError()->sqlState().toStdString(), "21000");
    EXPECT_FALSE(error.driverError()->message().isEmpty());
    error.clear();
  }

  // The other session holds row 4 and has written more than the claim, so
  // the claim, waiting on row 4 after reading 1 to 3, is the victim when
  // the other then asks for row 1.
  run("CREATE TABLE peso (n INT) ENGINE=InnoDB");
  auto outra = fresh.connect();
  tovra::test::execute(outra.get(), "START TRANSACTION");
  tovra::test::execute(outra.get(), "INSERT INTO peso SELECT seq FROM seq_1_to_200");
  tovra::test::execute(outra.get(), "SELECT id FROM f WHERE id = 4 FOR UPDATE");
  run("START TRANSACTION");
  auto st = db.prepare(QStringLiteral("SELECT id, k FROM f ORDER BY id FOR UPDATE"), error);
  ASSERT_FALSE(error.hasError());
  int linhas = -1;
  std::thread reivindicacao([&] {
    auto result = st.execute(error);
    if (!error.hasError()) linhas = lerAteFalhar(result);
  });
  auto observador = tovra::test::admin_connection();
  bool esperando = false;
  for (int i = 0; i < 400 && !esperando; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (mysql_query(observador.get(), "SELECT 1 FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT'") != 0)
      continue;
    MYSQL_RES* r = mysql_store_result(observador.get());
    esperando = r != nullptr && mysql_num_rows(r) > 0;
    if (r != nullptr) mysql_free_result(r);
  }
  EXPECT_TRUE(esperando);
  tovra::test::execute(outra.get(), "SELECT id FROM f WHERE id = 1 FOR UPDATE");
  reivindicacao.join();
  tovra::test::execute(outra.get(), "ROLLBACK");
  EXPECT_GE(linhas, 0) << "the statement itself failed, not its rows";
  ASSERT_TRUE(error.hasError());
  EXPECT_EQ(error.code().value(), 13);
  EXPECT_EQ(TOVRA::Sql::errorKind(error), TOVRA::Sql::ErrorKind::Conflict);
  ASSERT_TRUE(error.driverError());
  EXPECT_EQ(error.driverError()->code().toStdString(), "1213");
  EXPECT_EQ(error.driverError()->sqlState().toStdString(), "40001");
  error.clear();
  // The session lives on: the server rolled the claim back.
  run("ROLLBACK");
  EXPECT_FALSE(db.inTransaction());
}

TEST(MysqlOpen, FailuresAndTheirCodes) {
  const auto& settings = tovra::test::test_db_settings();
  Database db;
  Error error;

  EXPECT_FALSE(db.open(tovra::test::sql_url(settings, "tovra_nao_existe_xyz"), error));
  ASSERT_EQ(error.code().value(), 12);
  EXPECT_EQ(error.driverError()->code(), QStringLiteral("1049"));
  EXPECT_FALSE(db.ping());
  // Never opened: no statement runs, not even with the library's defaults.
  db.exec(QStringLiteral("SELECT 1"), error);
  EXPECT_EQ(error.code().value(), 7);

  QUrl wrongScheme = tovra::test::sql_url(settings);
  wrongScheme.setScheme(QStringLiteral("mariadb"));
  EXPECT_FALSE(db.open(wrongScheme, error));
  EXPECT_EQ(error.code().value(), 9);

  struct caso_opcao {
    const char* query;
    int codigo;
  };
  const caso_opcao opcoes[] = {{"timeout=1", 4}, {"read_timeout=-1", 5}, {"write_timeout=x", 5}};
  for (const auto& c : opcoes) {
    QUrl url = tovra::test::sql_url(settings);
    url.setQuery(QString::fromUtf8(c.query));
    EXPECT_FALSE(db.open(url, error)) << c.query;
    EXPECT_EQ(error.code().value(), c.codigo) << c.query;
  }
  // A server that does not answer in time fails the statement.
  QUrl impaciente = tovra::test::sql_url(settings);
  impaciente.setQuery(QStringLiteral("read_timeout=1"));
  ASSERT_TRUE(db.open(impaciente, error));
  db.exec(QStringLiteral("SELECT SLEEP(3)"), error);
  ASSERT_EQ(error.code().value(), 15);
  EXPECT_EQ(error.driverError()->code(), QStringLiteral("2013"));
  db = Database();

  QUrl wrongPassword = tovra::test::sql_url(settings);
  wrongPassword.setPassword(QStringLiteral("errada"));
  velk::core::v6::result::stack stack;
  EXPECT_FALSE(db.open(wrongPassword, stack));
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.get_value(), 12);

  ASSERT_TRUE(db.open(tovra::test::sql_url(settings), error));
  EXPECT_FALSE(db.open(tovra::test::sql_url(settings), error));
  EXPECT_EQ(error.code().value(), 1);
  EXPECT_TRUE(db.ping());

  Database empty;
  auto result = empty.exec(QStringLiteral("SELECT 1"), error);
  EXPECT_EQ(error.code().value(), 7);
  EXPECT_FALSE(result.next(error));
  EXPECT_EQ(result.fieldCount(), 0u);
  EXPECT_THROW(result.field(0), std::out_of_range);
}

}  // namespace
