#include "sql/database.h"
#include "sql/mysql/statement_cache.h"
#include "sql/test_url.h"

#include "support/mariadb.h"

#include "velk/log/capturing.h"
#include "velk/log/log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using TOVRA::Sql::Database;
using TOVRA::Sql::Error;
using TOVRA::Sql::Value;
namespace vlog = velk::log::v6;

// What the server counted of this session's commands.
struct comandos {
  std::uint64_t prepare = 0, execute = 0, close = 0, reset = 0, ping = 0;
};

class KeptStatementsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), error)) << error.code().message();
    vlog::set_backend(vlog::backend::capturing, true, log_stack);
    vlog::capturing::clear();
  }
  void TearDown() override { vlog::set_backend(vlog::backend::capturing, false, log_stack); }

  void run(const char* sql) {
    db.exec(QString::fromUtf8(sql), error);
    ASSERT_FALSE(error.hasError()) << sql << ": " << error.code().message();
  }

  // What the server counted of this session's commands.
  comandos contados() {
    auto r = db.exec(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Com_stmt_prepare', "
                                    "'Com_stmt_execute', 'Com_stmt_close', 'Com_stmt_reset', 'Com_admin_commands')"),
                     error);
    std::map<std::string, std::uint64_t> valores;
    while (r.next(error)) {
      valores[r.row().value(std::size_t{0}).toString().toStdString()] = r.row().value(std::size_t{1}).toULongLong();
    }
    EXPECT_FALSE(error.hasError());
    return {valores["Com_stmt_prepare"], valores["Com_stmt_execute"], valores["Com_stmt_close"],
            valores["Com_stmt_reset"], valores["Com_admin_commands"]};
  }

  // The commands since `antes` was counted. Counting is a plain query, so
  // pinged before like every plain query: that ping is left out.
  comandos desde(const comandos& antes) {
    const comandos agora = contados();
    return {agora.prepare - antes.prepare, agora.execute - antes.execute, agora.close - antes.close,
            agora.reset - antes.reset, agora.ping - antes.ping - 1};
  }

  // The values of one column, through a prepared statement of `sql`.
  std::vector<int> coluna(const QString& sql) {
    std::vector<int> valores;
    auto st = db.prepare(sql, error);
    EXPECT_FALSE(error.hasError()) << sql.toStdString() << ": " << error.code().message();
    auto r = st.execute(error);
    while (r.next(error)) valores.push_back(r.row().value(std::size_t{0}).toInt());
    EXPECT_FALSE(error.hasError()) << sql.toStdString() << ": " << error.code().message();
    return valores;
  }

  std::uint64_t sessao() {
    auto r = db.exec(QStringLiteral("SELECT CONNECTION_ID()"), error);
    EXPECT_TRUE(r.next(error));
    return r.row().value(std::size_t{0}).toULongLong();
  }

  static std::size_t linhas_de_reconexao() {
    std::size_t n = 0;
    for (const auto& r : vlog::capturing::get_records()) {
      n += r.category_name == "tovra.database" &&
           r.message == "Conexão com o banco de dados perdida, uma nova será aberta";
    }
    return n;
  }

  tovra::test::fresh_database fresh{"tovra_kept"};
  Database db;
  Error error;
  velk::core::v6::result::stack log_stack;
};

// Every call of one text after the first: no prepare, no ping, no close,
// no reset; and each call starts with nothing bound, whatever the call
// before it bound.
TEST_F(KeptStatementsTest, OneTextIsPreparedOncePerSessionAndNoCallSeesAnothersValues) {
  run("CREATE TABLE t (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, a INT, b INT)");
  const QString insert = QStringLiteral("INSERT INTO t (a, b) VALUES (:a, :b)");
  const comandos antes = contados();
  for (std::int32_t a = 0; a < 3; ++a) {
    auto st = db.prepare(insert, error);
    ASSERT_FALSE(error.hasError());
    ASSERT_TRUE(st.bindValue(QStringLiteral(":a"), Value(a), error));
    if (a == 0) {
      ASSERT_TRUE(st.bindValue(QStringLiteral(":b"), Value(std::int32_t{7}), error));
    }
    st.execute(error);
    ASSERT_FALSE(error.hasError()) << error.code().message();
  }
  auto nada = db.prepare(insert, error);
  nada.execute(error);
  EXPECT_EQ(error.code().value(), 11);
  const comandos feitos = desde(antes);
  EXPECT_EQ(feitos.prepare, 1u);
  EXPECT_EQ(feitos.execute, 3u);
  EXPECT_EQ(feitos.close, 0u);
  EXPECT_EQ(feitos.reset, 0u);
  EXPECT_EQ(feitos.ping, 1u);  // the first prepare's
  EXPECT_EQ(coluna(QStringLiteral("SELECT COALESCE(b, -1) FROM t ORDER BY id")), (std::vector<int>{7, -1, -1}));
}

// A statement somebody holds, or whose result still lives, is never lent
// to a second caller of the same text: each keeps its own values and rows.
TEST_F(KeptStatementsTest, AStatementInUseIsNotLentAgain) {
  run("CREATE TABLE t (id INT)");
  run("INSERT INTO t VALUES (1), (2), (3)");
  const QString sql = QStringLiteral("SELECT id FROM t WHERE id >= :desde ORDER BY id");
  auto ler = [this](TOVRA::Sql::Result& r) {
    std::vector<int> v;
    while (r.next(error)) v.push_back(r.row().value(std::size_t{0}).toInt());
    return v;
  };

  auto primeira = db.prepare(sql, error);
  ASSERT_TRUE(primeira.bindValue(QStringLiteral(":desde"), Value(std::int32_t{1}), error));
  auto linhas = primeira.execute(error);
  EXPECT_EQ(ler(linhas), (std::vector<int>{1, 2, 3}));
  {
    auto aninhada = db.prepare(sql, error);
    ASSERT_TRUE(aninhada.bindValue(QStringLiteral(":desde"), Value(std::int32_t{3}), error));
    auto suas = aninhada.execute(error);
    EXPECT_EQ(ler(suas), (std::vector<int>{3}));
  }
  auto denovo = primeira.execute(error);
  EXPECT_EQ(ler(denovo), (std::vector<int>{1, 2, 3}));

  // A caller let go of the statement but still reads its rows: a second
  // caller of the text must not run it under those rows, whatever the
  // session lets that caller do while they wait.
  primeira = TOVRA::Sql::PreparedStatement();
  linhas = TOVRA::Sql::Result();
  denovo = TOVRA::Sql::Result();
  TOVRA::Sql::Result pendentes;
  {
    auto st = db.prepare(sql, error);
    ASSERT_TRUE(st.bindValue(QStringLiteral(":desde"), Value(std::int32_t{1}), error));
    pendentes = st.execute(error);
    ASSERT_TRUE(pendentes.next(error));
  }
  auto segunda = db.prepare(sql, error);
  if (!error.hasError() && segunda.bindValue(QStringLiteral(":desde"), Value(std::int32_t{3}), error)) {
    segunda.execute(error);
  }
  EXPECT_EQ(ler(pendentes), (std::vector<int>{2, 3}));
}

// The cache is bounded: the statement used least recently is closed to
// make room, and prepared again when its text comes back.
TEST_F(KeptStatementsTest, TheLeastRecentlyUsedStatementMakesRoom) {
  constexpr int capacidade = static_cast<int>(TOVRA::Sql::detail::mysql::StatementCache::kCapacity);
  const auto texto = [](int i) { return QStringLiteral("SELECT %1").arg(i); };
  const comandos antes = contados();
  for (int i = 0; i < capacidade + 4; ++i) EXPECT_EQ(coluna(texto(i)), std::vector<int>{i});
  const comandos enchendo = desde(antes);
  EXPECT_EQ(enchendo.prepare, static_cast<std::uint64_t>(capacidade + 4));
  EXPECT_EQ(enchendo.close, 4u);
  const comandos cheio = contados();
  EXPECT_EQ(coluna(texto(capacidade + 3)), std::vector<int>{capacidade + 3});
  EXPECT_EQ(coluna(texto(0)), std::vector<int>{0});
  EXPECT_EQ(desde(cheio).prepare, 1u);
}

// Statements do not survive their session: a session killed on the server
// or closed here takes its kept statements along, and the same text runs
// on the new session as on the old.
TEST_F(KeptStatementsTest, KeptStatementsGoWithTheirSession) {
  const QString sql = QStringLiteral("SELECT CONNECTION_ID()");
  const auto primeira = coluna(sql);
  ASSERT_EQ(primeira.size(), 1u);
  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "KILL " + std::to_string(primeira[0]));
  const auto segunda = coluna(sql);
  ASSERT_EQ(segunda.size(), 1u);
  EXPECT_NE(segunda[0], primeira[0]);
  EXPECT_EQ(linhas_de_reconexao(), 1u);

  db.close();
  const auto terceira = coluna(sql);
  ASSERT_EQ(terceira.size(), 1u);
  EXPECT_NE(terceira[0], segunda[0]);
  EXPECT_EQ(static_cast<std::uint64_t>(terceira[0]), sessao());
  EXPECT_EQ(linhas_de_reconexao(), 1u);
}

// A table altered under a kept statement so that its result has other
// columns: the client library refuses the run and leaves the server's rows
// unread on the session, which is therefore ended; the next call of the
// text runs on a new one.
TEST_F(KeptStatementsTest, AStatementWhoseColumnsChangedEndsItsSession) {
  run("CREATE TABLE t (a INT)");
  run("INSERT INTO t VALUES (1)");
  const QString sql = QStringLiteral("SELECT * FROM t");
  EXPECT_EQ(coluna(sql), std::vector<int>{1});
  const auto antes = sessao();
  run("ALTER TABLE t ADD COLUMN b INT DEFAULT 2");
  {
    auto st = db.prepare(sql, error);
    ASSERT_FALSE(error.hasError());
    st.execute(error);
    ASSERT_TRUE(error.driverError());
    EXPECT_EQ(error.driverError()->code(), QStringLiteral("2057"));
  }
  {
    auto st = db.prepare(sql, error);
    auto r = st.execute(error);
    ASSERT_TRUE(r.next(error));
    EXPECT_EQ(r.fieldCount(), 2u);
    EXPECT_EQ(r.row().value(std::size_t{1}).toInt(), 2);
    EXPECT_FALSE(r.next(error));
    EXPECT_FALSE(error.hasError());
  }
  EXPECT_NE(sessao(), antes);
  EXPECT_EQ(linhas_de_reconexao(), 1u);
}

}  // namespace

namespace {

// The session is in use while anything made from it lives outside the
// driver's keeping; the statements it keeps do not count.
TEST_F(KeptStatementsTest, TheSessionIsInUseWhileAStatementOrAResultOfItLives) {
  run("CREATE TABLE t (id INT)");
  run("INSERT INTO t VALUES (1), (2)");
  const QString sql = QStringLiteral("SELECT id FROM t WHERE id >= :desde");
  struct caso {
    const char* nome;
    std::function<void(TOVRA::Sql::PreparedStatement&, TOVRA::Sql::Result&)> segurar;
  };
  const caso casos[] = {
      {"a plain query's rows", [&](TOVRA::Sql::PreparedStatement&,
                                   TOVRA::Sql::Result& r) { r = db.exec(QStringLiteral("SELECT id FROM t"), error); }},
      {"a kept statement lent out",
       [&](TOVRA::Sql::PreparedStatement& st, TOVRA::Sql::Result&) { st = db.prepare(sql, error); }},
      {"the rows of a statement let go",
       [&](TOVRA::Sql::PreparedStatement&, TOVRA::Sql::Result& r) {
         auto st = db.prepare(sql, error);
         ASSERT_TRUE(st.bindValue(QStringLiteral(":desde"), Value(std::int32_t{1}), error));
         r = st.execute(error);
       }},
  };
  EXPECT_FALSE(db.inUse());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TOVRA::Sql::PreparedStatement st;
    TOVRA::Sql::Result r;
    c.segurar(st, r);
    ASSERT_FALSE(error.hasError()) << error.code().message();
    EXPECT_TRUE(db.inUse());
    st = TOVRA::Sql::PreparedStatement();
    r = TOVRA::Sql::Result();
    EXPECT_FALSE(db.inUse());
  }
  EXPECT_FALSE(Database().inUse());
}

// A handle tied to a source asks it for a session before a statement while
// it holds none, and only then; the source's failure is the statement's.
TEST(SqlDatabaseSource, AHandleWithoutASessionTakesOneFromItsSourceBeforeAStatement) {
  tovra::test::fresh_database fresh{"tovra_fonte"};
  struct fonte final : Database::Source {
    QUrl url;
    int pedidos = 0;
    bool recusar = false;
    bool lend(Database& handle, Error& error) override {
      ++pedidos;
      if (recusar) {
        error.set(16);
        return false;
      }
      return handle.open(url, error);
    }
  } f;
  f.url = tovra::test::sql_url(fresh);
  Database db(&f);
  Error error;
  EXPECT_FALSE(db.ping());
  EXPECT_EQ(f.pedidos, 0);
  auto r = db.exec(QStringLiteral("SELECT 1"), error);
  ASSERT_FALSE(error.hasError()) << error.code().message();
  db.prepare(QStringLiteral("SELECT 2"), error);
  EXPECT_EQ(f.pedidos, 1);

  // The session moved out: the handle keeps its source and asks again.
  Database levada = std::move(db);
  EXPECT_TRUE(levada.ping());
  f.recusar = true;
  db.prepare(QStringLiteral("SELECT 3"), error);
  EXPECT_EQ(error.code().value(), 16);
  EXPECT_EQ(f.pedidos, 2);
  levada.exec(QStringLiteral("SELECT 4"), error);
  EXPECT_FALSE(error.hasError());
  EXPECT_EQ(f.pedidos, 2);
}

}  // namespace
