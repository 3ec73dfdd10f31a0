#include "sql/database.h"
#include "sql/error_kind.h"
#include "sql/retry.h"
#include "sql/test_url.h"

#include "support/mariadb.h"

#include "velk/log/capturing.h"
#include "velk/log/log.h"
#include "velk/log/rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

namespace vlog = velk::log::v6;
using TOVRA::Sql::Database;
using velk::core::v6::result::stack;
using namespace std::chrono_literals;

// The server's own answer to a refused transaction, on a live session: the
// number and SQLSTATE a deadlock or a cluster's certification conflict has.
const QString kConflito = QStringLiteral(
    "BEGIN NOT ATOMIC SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found when trying to "
    "get lock; try restarting transaction'; END");

class Repeticao : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), s)) << s.get_message();
    auto admin = fresh.connect();
    tovra::test::execute(admin.get(), "CREATE TABLE t (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    tovra::test::execute(admin.get(), "INSERT INTO t VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0)");
    vlog::set_backend(vlog::backend::capturing, true, log_stack);
    vlog::capturing::clear();
    vlog::rules debug;
    debug.set_level(vlog::level::debug);
    vlog::set_rules("tovra.database", debug);
  }
  void TearDown() override {
    vlog::reset_rules();
    vlog::set_backend(vlog::backend::capturing, false, log_stack);
  }

  int valor(int id) {
    stack p;
    auto r = db.exec(QStringLiteral("SELECT v FROM t WHERE id = %1").arg(id), p);
    EXPECT_TRUE(r.next(p)) << p.get_message();
    return r.row().value(std::size_t{0}).toInt();
  }

  static std::size_t linhas(vlog::level nivel, const char* mensagem) {
    std::size_t n = 0;
    for (const auto& r : vlog::capturing::get_records()) {
      if (r.category_name == "tovra.database" && r.log_level == nivel && r.message == mensagem) ++n;
    }
    return n;
  }

  tovra::test::fresh_database fresh{"tovra_repeticao"};
  Database db;
  stack s;
  stack log_stack;
};

// A transaction refused k times is run k + 1 times; what a refused run
// wrote is rolled back before the next one, so the row changes once. The
// bound ends the repetitions with the refusal's own clear error, any other
// failure ends them at once.
TEST_F(Repeticao, RunsARefusedTransactionAgainUpToTheBound) {
  struct caso {
    const char* nome;
    int recusas;  // -1: every run; -2: another error
    int execucoes;
    bool sucesso;
  };
  const caso casos[] = {
      {"aceita", 0, 1, true},
      {"recusada duas vezes", 2, 3, true},
      {"recusada sempre", -1, tovra::sql::tentativas_conflito, false},
      {"outro erro", -2, 1, false},
  };
  int esperado = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    vlog::capturing::clear();
    int execucoes = 0;
    s.push_item(tovra::sql::status_category::instance(), 3);  // left over from before: replaced
    const bool ok = tovra::sql::repetir_em_conflito(
        db, "teste",
        [&](stack& p) {
          ++execucoes;
          db.exec(QStringLiteral("START TRANSACTION"), p);
          db.exec(QStringLiteral("UPDATE t SET v = v + 1 WHERE id = 1"), p);
          ASSERT_FALSE(p.failed()) << p.get_message();
          if (c.recusas == -2) {
            db.exec(QStringLiteral("SELECT * FROM nao_existe"), p);
          } else if (c.recusas == -1 || execucoes <= c.recusas) {
            db.exec(kConflito, p);
          }
          if (p.failed()) return;
          db.exec(QStringLiteral("COMMIT"), p);
        },
        s);
    EXPECT_EQ(ok, c.sucesso);
    EXPECT_EQ(execucoes, c.execucoes);
    if (c.sucesso) {
      EXPECT_TRUE(s.empty()) << s.get_message();
      ++esperado;
    } else if (c.recusas == -1) {
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s.get_value(), 13);
      EXPECT_STREQ(s.get_message(), "O banco de dados recusou a transação por conflito com outra transação");
      EXPECT_EQ(linhas(vlog::level::warning, "Transação recusada por conflito em todas as tentativas"), 1u);
    } else {
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s.get_value(), 12);
      EXPECT_EQ(tovra::sql::error_kind(s), TOVRA::Sql::ErrorKind::Other);
      stack p;
      db.exec(QStringLiteral("ROLLBACK"), p);
    }
    EXPECT_EQ(linhas(vlog::level::debug, "Transação recusada por conflito com outra transação, repetindo"),
              static_cast<std::size_t>(c.execucoes - 1));
    EXPECT_EQ(valor(1), esperado);
  }
}

// A real deadlock against another session: the server rolls this side
// back (it changed fewer rows), the other side goes on, and the second run
// commits. Both changes are there once.
TEST_F(Repeticao, ADeadlockVictimIsRunAgainAfterTheWinnerCommits) {
  auto outra = fresh.connect();
  // Row by row by primary key: a scan of the small table would lock them all.
  tovra::test::execute(outra.get(), "SET SESSION innodb_lock_wait_timeout = 10");
  db.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 10"), s);
  tovra::test::execute(outra.get(), "START TRANSACTION");
  for (int id = 2; id <= 5; ++id) {
    tovra::test::execute(outra.get(), "UPDATE t SET v = v + 1 WHERE id = " + std::to_string(id));
  }
  std::future<void> bloqueada;
  int execucoes = 0;
  const bool ok = tovra::sql::repetir_em_conflito(
      db, "teste",
      [&](stack& p) {
        ++execucoes;
        db.exec(QStringLiteral("START TRANSACTION"), p);
        db.exec(QStringLiteral("UPDATE t SET v = v + 10 WHERE id = 1"), p);
        if (p.failed()) return;
        if (execucoes == 1) {
          bloqueada = std::async(std::launch::async, [&] {
            tovra::test::execute(outra.get(), "UPDATE t SET v = v + 1 WHERE id = 1");
            tovra::test::execute(outra.get(), "COMMIT");
          });
          // Whichever of the two waits first, the second wait closes the
          // cycle; the server picks the side that changed fewer rows.
          std::this_thread::sleep_for(200ms);
        }
        db.exec(QStringLiteral("UPDATE t SET v = v + 10 WHERE id = 2"), p);
        if (p.failed()) return;
        db.exec(QStringLiteral("COMMIT"), p);
      },
      s);
  ASSERT_TRUE(bloqueada.valid());
  bloqueada.get();
  EXPECT_TRUE(ok) << s.get_message();
  EXPECT_EQ(execucoes, 2);
  EXPECT_EQ(valor(1), 11);
  EXPECT_EQ(valor(2), 11);
  EXPECT_EQ(valor(3), 1);
  EXPECT_EQ(linhas(vlog::level::debug, "Transação recusada por conflito com outra transação, repetindo"), 1u);
}

// Inside a transaction of the caller the work runs once: the refusal goes
// up as it came, unlogged, and no ROLLBACK ends the caller's transaction,
// whose owner runs the whole of it again.
TEST_F(Repeticao, InsideTheCallersTransactionTheRefusalGoesUpAtOnce) {
  db.exec(QStringLiteral("START TRANSACTION"), s);
  db.exec(QStringLiteral("UPDATE t SET v = 7 WHERE id = 3"), s);
  ASSERT_TRUE(db.inTransaction());
  int execucoes = 0;
  auto recusada = [&](stack& p) {
    ++execucoes;
    db.exec(kConflito, p);
  };
  EXPECT_FALSE(tovra::sql::repetir_em_conflito(db, "teste", recusada, s));
  EXPECT_EQ(execucoes, 1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.get_value(), 13);
  EXPECT_EQ(linhas(vlog::level::debug, "Transação recusada por conflito com outra transação, repetindo"), 0u);
  EXPECT_TRUE(db.inTransaction());
  EXPECT_EQ(valor(3), 7);
  db.exec(QStringLiteral("ROLLBACK"), s);
  EXPECT_EQ(valor(3), 0);

  // Once the caller's transaction is over, the same work repeats again.
  execucoes = 0;
  EXPECT_FALSE(tovra::sql::repetir_em_conflito(db, "teste", recusada, s));
  EXPECT_EQ(execucoes, tovra::sql::tentativas_conflito);
}

// A save whose session was lost runs once more, on a new session, even
// when its deadline has passed meanwhile (a silent session may take that
// long to fail, and a new one may answer at once); after that run the
// deadline rules.
TEST_F(Repeticao, ALostSaveRunsOnceMoreWhateverItsDeadline) {
  struct caso {
    const char* nome;
    int perdas;
    bool gravado;
    const char* linha;
    vlog::level nivel;
  };
  const caso casos[] = {
      {"lost once", 1, true, "Gravado depois de reconectar ao banco de dados", vlog::level::information},
      {"lost every time", 100, false, "A conexão com o banco de dados não voltou dentro do prazo", vlog::level::error},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    vlog::capturing::clear();
    const int antes = valor(1);
    int execucoes = 0;
    auto corpo = [&](Database& d, stack& p) {
      ++execucoes;
      // The server ends the session under the statement.
      if (execucoes <= c.perdas) {
        d.exec(QStringLiteral("KILL CONNECTION_ID()"), p);
        return false;
      }
      d.exec(QStringLiteral("UPDATE t SET v = v + 1 WHERE id = 1"), p);
      return true;
    };
    TOVRA::Sql::Error erro;
    const bool gravado = tovra::sql::repetir_reconectando(
        std::chrono::steady_clock::now(), "teste", [&](TOVRA::Sql::Error&) -> Database& { return db; }, corpo, erro, s);
    EXPECT_EQ(gravado, c.gravado);
    EXPECT_EQ(execucoes, 2);
    EXPECT_FALSE(erro.hasError());
    EXPECT_EQ(s.empty(), c.gravado);
    if (!c.gravado) {
      EXPECT_EQ(tovra::sql::error_kind(s), TOVRA::Sql::ErrorKind::ConnectionLost) << s.get_message();
    }
    EXPECT_EQ(valor(1), antes + (c.gravado ? 1 : 0));
    EXPECT_EQ(linhas(c.nivel, c.linha), 1u);
  }
}

// A body that holds a transaction of its own and fails with it still open
// never leaves it on the connection: a conflict's repetition rolls back
// one that failed for another reason, and a save whose transaction was
// lost with its session (killed under it, the body rolling nothing back)
// is run again whole, START TRANSACTION first, on a new session; only the
// rerun's writes are stored.
TEST_F(Repeticao, ABodysOwnTransactionNeverOutlivesItsFailure) {
  EXPECT_FALSE(tovra::sql::repetir_em_conflito(
      db, "teste",
      [&](stack& p) {
        db.exec(QStringLiteral("START TRANSACTION"), p);
        db.exec(QStringLiteral("UPDATE t SET v = 5 WHERE id = 4"), p);
        db.exec(QStringLiteral("SELECT * FROM nao_existe"), p);
      },
      s));
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(valor(4), 0);

  int execucoes = 0;
  auto corpo = [&](Database& d, stack& p) {
    ++execucoes;
    d.exec(QStringLiteral("START TRANSACTION"), p);
    if (!p.failed()) d.exec(QStringLiteral("UPDATE t SET v = v + 1 WHERE id = 2"), p);
    if (!p.failed() && execucoes == 1) d.exec(QStringLiteral("KILL CONNECTION_ID()"), p);
    if (!p.failed()) d.exec(QStringLiteral("UPDATE t SET v = v + 10 WHERE id = 3"), p);
    if (!p.failed()) d.exec(QStringLiteral("COMMIT"), p);
    return !p.failed();
  };
  TOVRA::Sql::Error erro;
  EXPECT_TRUE(tovra::sql::repetir_reconectando(
      std::chrono::steady_clock::now() + 10s, "teste", [&](TOVRA::Sql::Error&) -> Database& { return db; }, corpo, erro,
      s))
      << s.get_message();
  EXPECT_EQ(execucoes, 2);
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(valor(2), 1);
  EXPECT_EQ(valor(3), 10);
}

// The pause grows with the repetition and stays within its bounds.
TEST(RepeticaoPausa, RandomWithinAGrowingBound) {
  for (int repeticao = 1; repeticao <= 8; ++repeticao) {
    SCOPED_TRACE(repeticao);
    const auto teto = std::min<std::int64_t>(10 << (repeticao - 1), tovra::sql::pausa_maxima_conflito.count());
    std::int64_t maior = 0;
    for (int i = 0; i < 200; ++i) {
      const auto p = tovra::sql::pausa_conflito(repeticao).count();
      ASSERT_GE(p, 1);
      ASSERT_LE(p, teto);
      maior = std::max(maior, p);
    }
    // Not a constant: two servers drawing pauses seldom draw the same.
    EXPECT_GT(maior, teto / 2);
  }
}

}  // namespace
