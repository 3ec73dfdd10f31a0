#include "app/chamada/contexto.h"
#include "app/chamada/processadores.h"
#include "app/chamada/trabalhadores.h"
#include "app/configuracoes.h"
#include "db/connections.h"
#include "sql/test_url.h"
#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"

#include "support/mariadb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The pools of the two databases: how many sessions the process holds,
// who may take a session and when a thread waiting for one gives up.
namespace {

using tovra::app::database::banco;
using TOVRA::Sql::Error;
using namespace std::chrono_literals;
namespace database = tovra::app::database;

std::uint64_t connection_id(TOVRA::Sql::Database& db) {
  Error error;
  auto result = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
  EXPECT_FALSE(error.hasError()) << error.code().message();
  if (!result.next(error)) return 0;
  return result.row().value(QStringLiteral("id")).toULongLong();
}

// The sessions the database server counts in the schema, by its own view.
int sessoes_no_servidor(MYSQL* admin, const std::string& banco) {
  return std::stoi(tovra::test::query_value(
      admin, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + banco + "'"));
}

// Whether the condition came true within a few seconds.
template <class Condicao>
bool esperar(Condicao condicao) {
  const auto fim = std::chrono::steady_clock::now() + 5s;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// What a call does before its exchange with the tax authority.
void antes_da_troca() { velk::erp::v10::erfb::nfe::servico::antes_da_troca(); }

std::chrono::system_clock::time_point no_relogio_do_sistema(
    std::optional<std::chrono::steady_clock::time_point> prazo) {
  if (!prazo) return std::chrono::system_clock::time_point::max();
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(*prazo - std::chrono::steady_clock::now());
}

// A front end's call on the thread, whose client waits until `prazo` (with
// none, until it gives up).
class chamada_com_prazo {
 public:
  explicit chamada_com_prazo(std::optional<std::chrono::steady_clock::time_point> prazo)
      : escopo_(cliente_, no_relogio_do_sistema(prazo)) {}

  void desistir() { cliente_.presente = false; }

 private:
  struct cliente final : tovra::app::chamada::cliente {
    bool aguardando() const noexcept override { return presente.load(); }
    std::atomic<bool> presente{true};
  } cliente_;
  tovra::app::chamada::escopo escopo_;
};

// A thread that takes a session of the main database and holds it until
// told to let go (and its thread ends): as its call's step does, or, with
// `segurar`, in the state that leaves it in, through an exchange.
class segurando {
 public:
  explicit segurando(std::function<void(TOVRA::Sql::Database&)> segurar = {}) {
    thread_ = std::thread([this, segurar = std::move(segurar)] {
      Error error;
      auto& db = database::obter_conexao_principal(error);
      EXPECT_FALSE(error.hasError()) << error.code().message();
      id_ = connection_id(db);
      if (segurar) {
        segurar(db);
        antes_da_troca();
      }
      pronto_.set_value();
      soltar_.get_future().wait();
    });
    pronto_.get_future().wait();
  }
  ~segurando() {
    soltar();
    thread_.join();
  }
  void soltar() {
    if (!solto_.exchange(true)) soltar_.set_value();
  }
  std::uint64_t id() const { return id_; }

 private:
  std::promise<void> pronto_, soltar_;
  std::atomic<bool> solto_{false};
  std::uint64_t id_ = 0;
  std::thread thread_;
};

class ConnectionPools : public testing::Test {
 protected:
  void SetUp() override {
    database::definir_url_principal(tovra::test::sql_url(principal));
    database::definir_url_xml(tovra::test::sql_url(xml));
  }
  void TearDown() override {
    tovra::app::definir_timeout_receita_nfe(timeout_anterior_);
    database::devolver_conexoes();
    database::definir_limite_conexoes(banco::principal, database::limite_padrao_conexoes);
    database::definir_limite_conexoes(banco::xml, database::limite_padrao_conexoes);
  }

  std::int64_t timeout_anterior_ = tovra::app::obter_timeout_receita_nfe();
  tovra::test::fresh_database principal{"tovra_pool"};
  tovra::test::fresh_database xml{"tovra_pool_xml"};
};

// Sixteen threads, each running calls whose steps take both databases'
// sessions, keep the call's handle across the exchange and give everything
// back when the call ends: every call is stored, and the server never sees
// more sessions of a database than its limit, the sessions taken again
// rather than opened anew.
TEST_F(ConnectionPools, TheLimitHoldsUnderMoreThreadsThanSessions) {
  constexpr int threads = 16;
  constexpr int chamadas = 25;
  database::definir_limite_conexoes(banco::principal, 3);
  database::definir_limite_conexoes(banco::xml, 2);
  for (auto* b : {&principal, &xml}) {
    auto c = b->connect();
    tovra::test::execute(c.get(), "CREATE TABLE passo (id INT AUTO_INCREMENT PRIMARY KEY, sessao BIGINT)");
  }
  const auto gravar = [](TOVRA::Sql::Database& db) {
    Error e;
    db.exec(QStringLiteral("INSERT INTO passo (sessao) VALUES (CONNECTION_ID())"), e);
    return !e.hasError();
  };

  std::atomic<bool> parar{false};
  auto admin = tovra::test::admin_connection();
  auto picos = std::async(std::launch::async, [&] {
    std::pair<int, int> pico{0, 0};
    while (!parar.load()) {
      pico.first = std::max(pico.first, sessoes_no_servidor(admin.get(), principal.name()));
      pico.second = std::max(pico.second, sessoes_no_servidor(admin.get(), xml.name()));
      std::this_thread::sleep_for(2ms);
    }
    return pico;
  });
  std::vector<std::future<int>> trabalho;
  for (int t = 0; t < threads; ++t) {
    trabalho.push_back(std::async(std::launch::async, [&] {
      int gravadas = 0;
      for (int i = 0; i < chamadas; ++i) {
        Error e;
        auto& db = database::obter_conexao_principal(e);
        if (!e.hasError() && gravar(db)) ++gravadas;
        auto& x = database::obter_conexao_xml(e);
        if (!e.hasError() && gravar(x)) ++gravadas;
        antes_da_troca();
        std::this_thread::sleep_for(1ms);
        // After the exchange the call's handle finds a session again.
        if (gravar(db)) ++gravadas;
        database::devolver_conexoes();
      }
      return gravadas;
    }));
  }
  int gravadas = 0;
  for (auto& f : trabalho) gravadas += f.get();
  parar = true;
  const auto [pico_principal, pico_xml] = picos.get();

  EXPECT_EQ(gravadas, threads * chamadas * 3);
  EXPECT_LE(pico_principal, 3);
  EXPECT_LE(pico_xml, 2);
  EXPECT_GE(pico_principal, 1);
  struct contagem {
    const tovra::test::fresh_database* banco;
    int linhas;
    int limite;
  };
  for (const auto& c : {contagem{&principal, threads * chamadas * 2, 3}, contagem{&xml, threads * chamadas, 2}}) {
    SCOPED_TRACE(c.banco->name());
    auto con = c.banco->connect();
    EXPECT_EQ(std::stoi(tovra::test::query_value(con.get(), "SELECT COUNT(*) FROM passo")), c.linhas);
    EXPECT_LE(std::stoi(tovra::test::query_value(con.get(), "SELECT COUNT(DISTINCT sessao) FROM passo")), c.limite);
  }
}

// With the one session of the main database held by another thread, a
// fetch and a statement on a handle kept across a wait fail with code 16
// once the call's client no longer waits: at its deadline, or, without one,
// after the NF-e time-out or as soon as the client goes; the server's own
// work waits its bounded wait. A call that reached the authority waits the
// NF-e time-out whatever its deadline said; a session given back goes to
// the thread waiting for it, the same session.
TEST_F(ConnectionPools, ACallThatFindsNoFreeConnectionFailsAtItsDeadline) {
  database::definir_limite_conexoes(banco::principal, 1);
  tovra::app::definir_timeout_receita_nfe(700);
  enum class chamada { nenhuma, com_prazo, sem_prazo, que_desiste };
  struct caso {
    const char* nome;
    chamada tipo;
    std::chrono::milliseconds prazo;
    bool pela_referencia;
    std::chrono::milliseconds espera;
  };
  const caso casos[] = {
      {"a fetch with a deadline", chamada::com_prazo, 400ms, false, 400ms},
      {"a statement on the kept handle", chamada::com_prazo, 400ms, true, 400ms},
      {"a deadline already passed", chamada::com_prazo, -1s, false, 0ms},
      {"a deadline past the NF-e time-out", chamada::com_prazo, 1200ms, false, 1200ms},
      {"no deadline: the NF-e time-out", chamada::sem_prazo, 0ms, false, 700ms},
      {"a client that goes while it waits", chamada::que_desiste, 300ms, false, 300ms},
      {"the server's own work", chamada::nenhuma, 0ms, false, database::espera_por_conexao},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    segurando outra;
    std::async(std::launch::async, [&] {
      Error e;
      TOVRA::Sql::Database* kept = nullptr;
      if (c.pela_referencia) {
        // The handle a call kept from a step before its exchange.
        const chamada_com_prazo curto(std::chrono::steady_clock::now() + 50ms);
        auto& db = database::obter_conexao_principal(e);
        ASSERT_EQ(e.code().value(), 16);
        kept = &db;
      }
      std::optional<chamada_com_prazo> escopo;
      if (c.tipo == chamada::com_prazo) escopo.emplace(std::chrono::steady_clock::now() + c.prazo);
      if (c.tipo == chamada::sem_prazo || c.tipo == chamada::que_desiste) escopo.emplace(std::nullopt);
      std::thread desiste;
      if (c.tipo == chamada::que_desiste) {
        desiste = std::thread([&] {
          std::this_thread::sleep_for(c.prazo);
          escopo->desistir();
        });
      }
      const auto inicio = std::chrono::steady_clock::now();
      if (kept) {
        kept->exec(QStringLiteral("SELECT 1"), e);
      } else {
        database::obter_conexao_principal(e);
      }
      const auto levou = std::chrono::steady_clock::now() - inicio;
      if (desiste.joinable()) desiste.join();
      EXPECT_EQ(e.code().value(), 16);
      EXPECT_EQ(e.code().message(), "Nenhuma conexão com o banco de dados ficou livre dentro do prazo");
      EXPECT_GE(levou, c.espera - 20ms);
      EXPECT_LT(levou, c.espera + 2s);
    }).get();
  }

  segurando outra;
  std::async(std::launch::async, [&] {
    // The call's exchange went out (the exchange layer marks it) before its
    // client's deadline, which passes while it waits.
    const chamada_com_prazo prazo(std::chrono::steady_clock::now() + 100ms);
    tovra::app::chamada::marcar_envio();
    antes_da_troca();
    std::thread soltar([&] {
      std::this_thread::sleep_for(300ms);
      outra.soltar();
    });
    Error e;
    auto& db = database::obter_conexao_principal(e);
    soltar.join();
    ASSERT_FALSE(e.hasError()) << e.code().message();
    EXPECT_EQ(connection_id(db), outra.id());
  }).get();
}

// Threads that find the one session in use are served in the order they
// came, each for as long as its client waits; the holder that gives the
// session back and asks again at once comes after them all.
TEST_F(ConnectionPools, WaitersAreServedInTheOrderTheyCame) {
  database::definir_limite_conexoes(banco::principal, 1);
  constexpr int esperam = 6;
  std::mutex mutex;
  std::vector<int> ordem;
  const auto servida = [&](int quem) {
    std::lock_guard<std::mutex> trava(mutex);
    ordem.push_back(quem);
  };
  std::promise<void> com_sessao, soltar;
  std::thread dona([&] {
    const chamada_com_prazo escopo(std::nullopt);
    Error e;
    database::obter_conexao_principal(e);
    EXPECT_FALSE(e.hasError()) << e.code().message();
    com_sessao.set_value();
    soltar.get_future().wait();
    database::devolver_conexoes();
    auto& db = database::obter_conexao_principal(e);
    EXPECT_NE(connection_id(db), 0u);
    servida(esperam);
    database::devolver_conexoes();
  });
  com_sessao.get_future().wait();
  std::vector<std::thread> threads;
  for (int i = 0; i < esperam; ++i) {
    threads.emplace_back([&, i] {
      const chamada_com_prazo escopo(std::nullopt);
      Error e;
      auto& db = database::obter_conexao_principal(e);
      EXPECT_FALSE(e.hasError()) << e.code().message();
      EXPECT_NE(connection_id(db), 0u);
      servida(i);
      database::devolver_conexoes();
    });
    // Each one waits before the next one asks.
    std::this_thread::sleep_for(100ms);
  }
  soltar.set_value();
  dona.join();
  for (auto& t : threads) t.join();
  std::vector<int> esperada(esperam + 1);
  for (int i = 0; i <= esperam; ++i) esperada[i] = i;
  EXPECT_EQ(ordem, esperada);
}

// A call waiting for a session holds no turn on the processors: with one
// turn and one session, a call holding the session through a wait and one
// waiting for it leave the turn to a third, and then both are served.
TEST_F(ConnectionPools, AWaitForASessionLeavesTheProcessors) {
  database::definir_limite_conexoes(banco::principal, 1);
  tovra::app::chamada::processadores vez(1);
  tovra::app::chamada::trabalhadores t(8, 10s, &vez);
  std::promise<void> com_sessao, soltar;
  std::atomic<bool> terceira{false};
  std::atomic<int> servidas{0};
  auto soltar_futuro = soltar.get_future().share();
  ASSERT_EQ(t.submeter([&] {
    Error e;
    auto& db = database::obter_conexao_principal(e);
    EXPECT_NE(connection_id(db), 0u);
    com_sessao.set_value();
    {
      // A wait of its own, outside the processors, holding the session.
      const tovra::app::chamada::fora_dos_processadores fora;
      soltar_futuro.wait();
    }
    database::devolver_conexoes();
    ++servidas;
  }),
            tovra::app::chamada::trabalhadores::resultado::aceita);
  com_sessao.get_future().wait();
  ASSERT_EQ(t.submeter([&] {
    const chamada_com_prazo escopo(std::nullopt);
    Error e;
    auto& db = database::obter_conexao_principal(e);
    EXPECT_FALSE(e.hasError()) << e.code().message();
    EXPECT_NE(connection_id(db), 0u);
    database::devolver_conexoes();
    ++servidas;
  }),
            tovra::app::chamada::trabalhadores::resultado::aceita);
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(t.submeter([&] { terceira = true; }), tovra::app::chamada::trabalhadores::resultado::aceita);
  EXPECT_TRUE(esperar([&] { return terceira.load(); }));
  EXPECT_EQ(servidas.load(), 0);
  soltar.set_value();
  EXPECT_TRUE(esperar([&] { return servidas.load() == 2; }));
  t.parar();
  EXPECT_EQ(vez.em_uso(), 0u);
}

// What keeps a session with its thread through the exchange: a transaction
// (a new owner would carry on inside it) and anything of it still alive (a
// statement, a result). Anything else goes back and serves another thread.
TEST_F(ConnectionPools, ASessionInATransactionOrInUseStaysWithItsThread) {
  database::definir_limite_conexoes(banco::principal, 1);
  {
    auto c = principal.connect();
    tovra::test::execute(c.get(), "CREATE TABLE t (id INT) ENGINE=InnoDB");
  }
  struct caso {
    const char* nome;
    std::function<void(TOVRA::Sql::Database&)> segurar;
    bool fica;
  };
  TOVRA::Sql::Result resultado;
  TOVRA::Sql::PreparedStatement comando;
  const caso casos[] = {
      {"inside a transaction",
       [](TOVRA::Sql::Database& db) {
         Error e;
         db.exec(QStringLiteral("START TRANSACTION"), e);
         db.exec(QStringLiteral("INSERT INTO t VALUES (1)"), e);
         EXPECT_FALSE(e.hasError());
       },
       true},
      {"a result alive",
       [&](TOVRA::Sql::Database& db) {
         Error e;
         resultado = db.exec(QStringLiteral("SELECT id FROM t"), e);
         EXPECT_FALSE(e.hasError());
       },
       true},
      {"a statement alive",
       [&](TOVRA::Sql::Database& db) {
         Error e;
         comando = db.prepare(QStringLiteral("SELECT id FROM t WHERE id = :id"), e);
         EXPECT_FALSE(e.hasError());
       },
       true},
      {"nothing", [](TOVRA::Sql::Database&) {}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    segurando outra(c.segurar);
    std::async(std::launch::async, [&] {
      const chamada_com_prazo prazo(std::chrono::steady_clock::now() + 300ms);
      Error e;
      auto& db = database::obter_conexao_principal(e);
      if (c.fica) {
        EXPECT_EQ(e.code().value(), 16);
      } else {
        ASSERT_FALSE(e.hasError()) << e.code().message();
        EXPECT_EQ(connection_id(db), outra.id());
      }
    }).get();
    resultado = TOVRA::Sql::Result();
    comando = TOVRA::Sql::PreparedStatement();
  }
  // The transaction's thread ended without its COMMIT: its session was
  // closed, so nothing of the transaction was kept.
  auto c = principal.connect();
  EXPECT_EQ(tovra::test::query_value(c.get(), "SELECT COUNT(*) FROM t"), "0");
}

// One session of each database: a thread holding the XML one and needing
// the main one gives the XML one back, so that the thread holding the main
// one and waiting for the XML one goes on, and then both are served.
TEST_F(ConnectionPools, AThreadHoldingAnXmlSessionLetsItGoToWaitForTheMainOne) {
  database::definir_limite_conexoes(banco::principal, 1);
  database::definir_limite_conexoes(banco::xml, 1);
  std::promise<void> com_principal, com_xml;
  auto primeira = std::async(std::launch::async, [&] {
    Error e;
    auto& db = database::obter_conexao_principal(e);
    EXPECT_FALSE(e.hasError());
    com_principal.set_value();
    com_xml.get_future().wait();
    auto& x = database::obter_conexao_xml(e);
    const bool ok = !e.hasError() && connection_id(x) != 0 && connection_id(db) != 0;
    database::devolver_conexoes();
    return ok;
  });
  auto segunda = std::async(std::launch::async, [&] {
    com_principal.get_future().wait();
    Error e;
    auto& x = database::obter_conexao_xml(e);
    EXPECT_FALSE(e.hasError());
    com_xml.set_value();
    std::this_thread::sleep_for(100ms);
    auto& db = database::obter_conexao_principal(e);
    return !e.hasError() && connection_id(db) != 0 && connection_id(x) != 0;
  });
  EXPECT_TRUE(primeira.get());
  EXPECT_TRUE(segunda.get());
}

// A place reserved for another program's connection counts against the
// limit: the idle session it took is closed, a fetch meanwhile finds no
// session, and one is had again once the reservation ends.
TEST_F(ConnectionPools, AReservedPlaceCountsAgainstTheLimit) {
  database::definir_limite_conexoes(banco::principal, 1);
  std::async(std::launch::async, [] {
    Error e;
    database::obter_conexao_principal(e);
    EXPECT_FALSE(e.hasError());
  }).get();
  auto admin = tovra::test::admin_connection();
  EXPECT_EQ(sessoes_no_servidor(admin.get(), principal.name()), 1);
  {
    const database::reserva_de_conexao reserva(banco::principal);
    ASSERT_TRUE(reserva);
    EXPECT_TRUE(esperar([&] { return sessoes_no_servidor(admin.get(), principal.name()) == 0; }));
    std::async(std::launch::async, [] {
      const chamada_com_prazo prazo(std::chrono::steady_clock::now() + 200ms);
      Error e;
      database::obter_conexao_principal(e);
      EXPECT_EQ(e.code().value(), 16);
      const database::reserva_de_conexao outra(banco::principal);
      EXPECT_FALSE(outra);
    }).get();
  }
  std::async(std::launch::async, [] {
    Error e;
    database::obter_conexao_principal(e);
    EXPECT_FALSE(e.hasError()) << e.code().message();
  }).get();
}

// A session belongs to the URL stored when it was opened: once another is
// stored, the next thread works on the new database, whether the old
// session was idle then or lent and given back later.
TEST_F(ConnectionPools, ASessionOfAnEarlierUrlIsNotLentAgain) {
  auto banco_em_uso = [] {
    return std::async(std::launch::async,
                      [] {
                        Error e;
                        auto r = database::obter_conexao_principal(e).exec(QStringLiteral("SELECT DATABASE() AS d"), e);
                        return r.next(e) ? r.row().value(QStringLiteral("d")).toString().toStdString() : std::string();
                      })
        .get();
  };
  for (const bool lent : {false, true}) {
    SCOPED_TRACE(lent ? "lent at the change" : "idle at the change");
    database::definir_url_principal(tovra::test::sql_url(principal));
    EXPECT_EQ(banco_em_uso(), principal.name());
    std::optional<segurando> outra;
    if (lent) outra.emplace();
    database::definir_url_principal(tovra::test::sql_url(xml));
    outra.reset();
    EXPECT_EQ(banco_em_uso(), xml.name());
  }
}

}  // namespace
