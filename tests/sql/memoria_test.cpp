// The database client when the process runs out of memory: every
// allocation of the calling thread failing in turn, from the first on,
// while a transaction is written and statements are prepared, run and read.
// A call may fail for want of memory; the transaction is kept whole or not
// at all, and the next call, with memory again, gets its own answer, never
// the rest of an exchange the failure left half read.
//
// This program replaces malloc, calloc and realloc for the whole process
// (glibc's allocator does the work), so it runs alone.
#include "sql/database.h"
#include "sql/test_url.h"

#include "support/mariadb.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

// Allocations the calling thread may still make; below zero, no limit.
thread_local long restantes = -1;

bool negada() {
  if (restantes < 0) return false;
  if (restantes == 0) {
    errno = ENOMEM;
    return true;
  }
  --restantes;
  return false;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return negada() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return negada() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* pointer, std::size_t size) {
  return size != 0 && negada() ? nullptr : __libc_realloc(pointer, size);
}
}

namespace {

using TOVRA::Sql::Database;
using TOVRA::Sql::Error;
using TOVRA::Sql::Value;

// This thread limited to `n` allocations for the life of the object.
class limite {
 public:
  explicit limite(long n) { restantes = n; }
  ~limite() { restantes = -1; }
  limite(const limite&) = delete;
  limite& operator=(const limite&) = delete;
};

constexpr int kLinhas = 120;

std::string texto_da_linha(int id) { return "linha " + std::to_string(id) + std::string(200, 'x'); }

// What one round of statements read: the rows of a prepared read of a range,
// those of a plain read, and one value through a second prepared text.
struct leitura {
  std::vector<std::string> faixa;
  std::vector<std::string> todas;
  long long contagem = -1;
  std::string falha;
};

leitura ler(Database& db, int de, int ate) {
  leitura l;
  Error error;
  auto falhou = [&](const char* onde) {
    if (!error.hasError()) return false;
    l.falha = std::string(onde) + ": " + error.code().message();
    if (const auto d = error.driverError())
      l.falha += " (" + d->code().toStdString() + " " + d->message().toStdString() + ")";
    return true;
  };
  auto st =
      db.prepare(QStringLiteral("SELECT id, texto, valor FROM t WHERE id >= :de AND id <= :ate ORDER BY id"), error);
  if (falhou("prepare")) return l;
  if (!st.bindValue(QStringLiteral(":de"), Value(std::int32_t{de}), error) ||
      !st.bindValue(QStringLiteral(":ate"), Value(std::int32_t{ate}), error)) {
    falhou("bind");
    return l;
  }
  auto r = st.execute(error);
  if (falhou("execute")) return l;
  while (r.next(error)) l.faixa.push_back(r.row().value(std::size_t{1}).toString().toStdString());
  if (falhou("next")) return l;

  auto todas = db.exec(QStringLiteral("SELECT texto FROM t ORDER BY id"), error);
  if (falhou("exec")) return l;
  while (todas.next(error)) l.todas.push_back(todas.row().value(std::size_t{0}).toString().toStdString());
  if (falhou("exec next")) return l;

  auto conta = db.prepare(QStringLiteral("SELECT COUNT(*) FROM t WHERE valor < :teto"), error);
  if (falhou("prepare 2")) return l;
  if (!conta.bindValue(QStringLiteral(":teto"), Value(std::int64_t{1000}), error)) {
    falhou("bind 2");
    return l;
  }
  auto c = conta.execute(error);
  if (falhou("execute 2")) return l;
  if (c.next(error)) l.contagem = c.row().value(std::size_t{0}).toLongLong();
  falhou("next 2");
  return l;
}

// Two rows of round `n` in one transaction; true when its COMMIT was answered.
bool gravar(Database& db, long n) {
  Error error;
  db.exec(QStringLiteral("BEGIN"), error);
  if (error.hasError()) return false;
  auto st = db.prepare(QStringLiteral("INSERT INTO u VALUES (:id)"), error);
  for (const long id : {1000000 + n, 2000000 + n}) {
    if (error.hasError() || !st.bindValue(QStringLiteral(":id"), Value(std::int64_t{id}), error)) return false;
    st.execute(error);
  }
  if (error.hasError()) return false;
  db.exec(QStringLiteral("COMMIT"), error);
  return !error.hasError();
}

class MemoriaTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), error)) << error.code().message();
    run("CREATE TABLE t (id INT PRIMARY KEY, texto VARCHAR(300), valor BIGINT)");
    run("CREATE TABLE u (id BIGINT PRIMARY KEY) ENGINE=InnoDB");
    auto st = db.prepare(QStringLiteral("INSERT INTO t VALUES (:id, :texto, :valor)"), error);
    for (int id = 1; id <= kLinhas; ++id) {
      ASSERT_TRUE(st.bindValue(QStringLiteral(":id"), Value(std::int32_t{id}), error));
      ASSERT_TRUE(st.bindValue(QStringLiteral(":texto"), Value(QString::fromStdString(texto_da_linha(id))), error));
      ASSERT_TRUE(st.bindValue(QStringLiteral(":valor"), Value(std::int64_t{id * 10}), error));
      st.execute(error);
      ASSERT_FALSE(error.hasError()) << error.code().message();
    }
  }

  void run(const char* sql) {
    db.exec(QString::fromUtf8(sql), error);
    ASSERT_FALSE(error.hasError()) << sql << ": " << error.code().message();
  }

  tovra::test::fresh_database fresh{"tovra_memoria"};
  Database db;
  Error error;
};

// A round of a transaction and reads with each allocation failing in turn,
// from the first on: the transaction is kept whole or not at all (whole when
// its COMMIT was answered), and the reads right after, with no limit, get
// exactly the table's rows, on the same session or a new one.
TEST_F(MemoriaTest, FaltaDeMemoriaNoMeioDeUmaTrocaNaoDesalinhaASessao) {
  std::vector<std::string> esperadas;
  for (int id = 1; id <= kLinhas; ++id) esperadas.push_back(texto_da_linha(id));
  const std::vector<std::string> faixa(esperadas.begin() + 9, esperadas.begin() + 60);
  const leitura inteira = ler(db, 10, 60);
  ASSERT_EQ(inteira.falha, "");
  ASSERT_EQ(inteira.faixa, faixa);

  int falhas = 0;
  bool completou = false;
  for (long n = 0; n < 20000 && !completou; ++n) {
    SCOPED_TRACE(n);
    bool falhou = true;
    bool gravou = false;
    {
      const limite l(n);
      try {
        gravou = gravar(db, n);
        falhou = !gravou || !ler(db, 10, 60).falha.empty();
      } catch (const std::bad_alloc&) {
      }
    }
    // Whatever the round left open or lost ends here.
    db.exec(QStringLiteral("ROLLBACK"), error);
    ASSERT_FALSE(error.hasError()) << error.code().message();
    int guardadas = -1;
    {
      auto linhas = db.prepare(QStringLiteral("SELECT COUNT(*) FROM u WHERE id IN (:a, :b)"), error);
      ASSERT_TRUE(linhas.bindValue(QStringLiteral(":a"), Value(std::int64_t{1000000 + n}), error));
      ASSERT_TRUE(linhas.bindValue(QStringLiteral(":b"), Value(std::int64_t{2000000 + n}), error));
      auto contadas = linhas.execute(error);
      ASSERT_TRUE(contadas.next(error)) << error.code().message();
      guardadas = contadas.row().value(std::size_t{0}).toInt();
    }
    EXPECT_TRUE(guardadas == 0 || guardadas == 2) << guardadas;
    if (gravou) {
      EXPECT_EQ(guardadas, 2);
    }

    if (falhou) {
      ++falhas;
    } else {
      completou = true;
    }
    const leitura depois = ler(db, 10, 60);
    ASSERT_EQ(depois.falha, "");
    ASSERT_EQ(depois.faixa, faixa);
    ASSERT_EQ(depois.todas, esperadas);
    ASSERT_EQ(depois.contagem, 99);
  }
  EXPECT_TRUE(completou);
  EXPECT_GT(falhas, 50);
}

}  // namespace
