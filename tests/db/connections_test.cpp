#include "db/connections.h"
#include "db/informacoes_banco.h"
#include "sql/mysql/connection.h"
#include "sql/test_url.h"

#include "support/mariadb.h"
#include "support/proxy_banco.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using TOVRA::Sql::Error;
using namespace std::chrono_literals;

std::uint64_t connection_id(TOVRA::Sql::Database& db) {
  Error error;
  auto result = db.exec(QStringLiteral("SELECT CONNECTION_ID() AS id"), error);
  EXPECT_TRUE(result.next(error));
  return result.row().value(QStringLiteral("id")).toULongLong();
}

// The session's own count of administrative commands, pings among them,
// the ping before this plain query included.
std::uint64_t admin_commands(TOVRA::Sql::Database& db) {
  Error error;
  auto result = db.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_admin_commands'"), error);
  EXPECT_TRUE(result.next(error));
  return result.row().value(QStringLiteral("Value")).toULongLong();
}

// One test: the stored URLs are process-wide.
TEST(PerThreadConnections, OpenOnFirstUsePerThreadAndReopenAfterKill) {
  tovra::test::fresh_database fresh{"tovra_conn"};
  Error error;
  // As before start-up, also when the test runs again: no URL stored, and
  // the session of an earlier URL closed as it goes back.
  tovra::app::database::definir_url_principal(QUrl());
  tovra::app::database::definir_url_xml(QUrl());
  tovra::app::database::devolver_conexoes();

  // Before start-up stored a URL the open finds no driver.
  std::thread([&] { tovra::app::database::obter_conexao_principal(error); }).join();
  EXPECT_EQ(error.code().value(), 9);

  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh));
  tovra::app::database::definir_url_xml(tovra::test::sql_url(fresh.settings()));

  auto& principal = tovra::app::database::obter_conexao_principal(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(&tovra::app::database::obter_conexao_principal(error), &principal);
  auto& xml = tovra::app::database::obter_conexao_xml(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_NE(&xml, &principal);
  const std::uint64_t id = connection_id(principal);
  EXPECT_NE(connection_id(xml), id);

  TOVRA::Sql::Database* other = nullptr;
  std::uint64_t other_id = 0;
  std::thread([&] {
    Error thread_error;
    other = &tovra::app::database::obter_conexao_principal(thread_error);
    EXPECT_FALSE(thread_error.hasError());
    other_id = connection_id(*other);
  }).join();
  EXPECT_NE(other, &principal);
  EXPECT_NE(other_id, id);

  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "KILL " + std::to_string(id));
  auto& again = tovra::app::database::obter_conexao_principal(error);
  ASSERT_FALSE(error.hasError());
  EXPECT_EQ(&again, &principal);
  EXPECT_NE(connection_id(again), id);

  // A server that refuses: the record tells, the next call tries again.
  QUrl refused = tovra::test::sql_url(fresh);
  refused.setPassword(QStringLiteral("errada"));
  tovra::app::database::definir_url_principal(refused);
  tovra::test::execute(admin.get(), "KILL " + std::to_string(connection_id(principal)));
  tovra::app::database::obter_conexao_principal(error);
  ASSERT_EQ(error.code().value(), 12);
  EXPECT_EQ(error.driverError()->code(), QStringLiteral("1045"));
  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh));
  tovra::app::database::obter_conexao_principal(error);
  EXPECT_FALSE(error.hasError());
}

// A later step of a call takes the connection the call fetched without a
// ping while its session looks alive; a session the server ended, or none,
// is fetched (and opened again) as a first use is.
TEST(PerThreadConnections, CallsConnectionTakenAgainWithoutAPing) {
  tovra::test::fresh_database fresh{"tovra_retomar"};
  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh));
  Error error;
  auto& principal = tovra::app::database::obter_conexao_principal(error);
  ASSERT_FALSE(error.hasError());
  const std::uint64_t id = connection_id(principal);

  struct caso {
    const char* nome;
    TOVRA::Sql::Database* da_chamada;
    std::uint64_t pings;
  };
  const caso casos[] = {{"live call connection", &principal, 0}, {"no call connection", nullptr, 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::uint64_t antes = admin_commands(principal);
    auto& tomada = tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, c.da_chamada, error);
    ASSERT_FALSE(error.hasError());
    EXPECT_EQ(&tomada, &principal);
    EXPECT_EQ(admin_commands(tomada) - antes, c.pings + 1);
    EXPECT_EQ(connection_id(tomada), id);
  }

  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "KILL " + std::to_string(id));
  // The server's close reaches the socket a moment after the KILL.
  for (int i = 0; i < 200 && principal.looksAlive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(principal.looksAlive());
  auto& nova = tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, &principal, error);
  ASSERT_FALSE(error.hasError());
  EXPECT_TRUE(nova.looksAlive());
  EXPECT_NE(connection_id(nova), id);
}

// A thread's connection whose session was reset inside a transaction is
// handed out as it is, by the fetch at a call's start and by a later step
// alike: no new session is opened under the transaction, so its next
// statement fails instead of running in autocommit; once its owner rolled
// it back, the next fetch opens a new session.
TEST(PerThreadConnections, ASessionLostInsideATransactionIsNotReplaced) {
  tovra::test::fresh_database fresh{"tovra_transacao"};
  tovra::test::proxy_banco proxy(fresh.host(), fresh.port());
  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh, proxy.porta()));
  struct caso {
    const char* nome;
    std::function<TOVRA::Sql::Database&(TOVRA::Sql::Database&, Error&)> tomar;
  };
  const caso casos[] = {
      {"the fetch at a call's start",
       [](TOVRA::Sql::Database&, Error& e) -> TOVRA::Sql::Database& {
         return tovra::app::database::obter_conexao_principal(e);
       }},
      {"a later step of the call",
       [](TOVRA::Sql::Database& da_chamada, Error& e) -> TOVRA::Sql::Database& {
         return tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, &da_chamada, e);
       }},
  };
  // A thread of its own: its connection is opened through the relay.
  std::thread([&] {
    Error error;
    auto& principal = tovra::app::database::obter_conexao_principal(error);
    ASSERT_FALSE(error.hasError());
    principal.exec(QStringLiteral("CREATE TABLE t (id INT) ENGINE=InnoDB"), error);
    ASSERT_FALSE(error.hasError());
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nome);
      principal.exec(QStringLiteral("START TRANSACTION"), error);
      principal.exec(QStringLiteral("INSERT INTO t VALUES (1)"), error);
      ASSERT_FALSE(error.hasError());
      proxy.reiniciar_sessoes();
      const std::size_t sessoes = proxy.sessoes();

      auto& tomada = c.tomar(principal, error);
      EXPECT_FALSE(error.hasError());
      EXPECT_EQ(&tomada, &principal);
      EXPECT_TRUE(tomada.inTransaction());
      tomada.exec(QStringLiteral("INSERT INTO t VALUES (2)"), error);
      EXPECT_EQ(error.code().value(), 7);
      EXPECT_EQ(proxy.sessoes(), sessoes);

      tomada.exec(QStringLiteral("ROLLBACK"), error);
      EXPECT_FALSE(error.hasError());
      auto& nova = c.tomar(principal, error);
      ASSERT_FALSE(error.hasError());
      EXPECT_EQ(&nova, &principal);
      EXPECT_EQ(proxy.sessoes(), sessoes + 1);
      auto n = nova.exec(QStringLiteral("SELECT COUNT(*) AS n FROM t"), error);
      ASSERT_TRUE(n.next(error));
      EXPECT_EQ(n.row().value(QStringLiteral("n")).toInt(), 0);
    }
  }).join();
}

// How long, at most, the kernel keeps each of this process's sockets
// connected to the port while their peer host has gone silent: with data
// unacknowledged, and idle (keepalive). Zero for "never".
struct limites_do_kernel {
  std::chrono::milliseconds com_dados{0};
  std::chrono::milliseconds ocioso{0};
};
std::vector<limites_do_kernel> limites_dos_sockets(std::uint16_t porta) {
  std::vector<limites_do_kernel> limites;
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in par{};
    socklen_t tamanho = sizeof par;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&par), &tamanho) != 0 || par.sin_family != AF_INET ||
        ntohs(par.sin_port) != porta) {
      continue;
    }
    int keepalive = 0, ocioso = 0, intervalo = 0, sondas = 0;
    unsigned int usuario = 0;
    socklen_t n = sizeof(int);
    ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &n);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &ocioso, &n);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalo, &n);
    ::getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &sondas, &n);
    n = sizeof usuario;
    ::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &usuario, &n);
    limites_do_kernel l;
    l.com_dados = std::chrono::milliseconds(usuario);
    if (keepalive != 0) l.ocioso = std::chrono::seconds(ocioso + intervalo * sondas);
    limites.push_back(l);
  }
  return limites;
}

// A session whose server went silent, the relay in between holding it open
// and passing nothing (as a host powered off or a partition would): a later
// step of a call takes it without asking while the server spoke a moment
// ago, asks with a short bound once it has been silent for a while, and
// then, as the fetch at a call's start does, lets it go and opens a new
// one within seconds instead of waiting for the read time-out. Each session
// the kernel would give up on a dead host within seconds too.
TEST(PerThreadConnections, ASilentSessionIsLetGoWithinThePingsBound) {
  tovra::test::fresh_database fresh{"tovra_silencio"};
  tovra::test::proxy_banco proxy(fresh.host(), fresh.port());
  tovra::app::database::definir_url_principal(tovra::test::sql_url(fresh, proxy.porta()));

  struct caso {
    const char* nome;
    // Also taken again at once, before the silence.
    bool antes_do_silencio;
    std::function<TOVRA::Sql::Database&(TOVRA::Sql::Database&, Error&)> tomar;
  };
  const caso casos[] = {
      {"a later step of the call", true,
       [](TOVRA::Sql::Database& da_chamada, Error& e) -> TOVRA::Sql::Database& {
         return tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, &da_chamada, e);
       }},
      {"the fetch at a call's start", false,
       [](TOVRA::Sql::Database&, Error& e) -> TOVRA::Sql::Database& {
         return tovra::app::database::obter_conexao_principal(e);
       }},
  };
  // A thread of its own: its connection is opened through the relay.
  std::thread([&] {
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nome);
      Error error;
      auto& principal = tovra::app::database::obter_conexao_principal(error);
      ASSERT_FALSE(error.hasError());
      const std::uint64_t id = connection_id(principal);
      for (const auto& l : limites_dos_sockets(proxy.porta())) {
        EXPECT_GT(l.com_dados, 0ms);
        EXPECT_LE(l.com_dados, 30s);
        EXPECT_GT(l.ocioso, 0ms);
        EXPECT_LE(l.ocioso, 30s);
      }
      EXPECT_FALSE(limites_dos_sockets(proxy.porta()).empty());

      proxy.congelar_sessoes();
      const int retidas = proxy.sessoes_retidas();
      const std::size_t sessoes = proxy.sessoes();
      if (c.antes_do_silencio) {
        // Its server answered a moment ago: taken on a look at the socket.
        EXPECT_EQ(&tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, &principal, error),
                  &principal);
        EXPECT_FALSE(error.hasError());
        EXPECT_EQ(proxy.sessoes_retidas(), retidas);
      }
      std::this_thread::sleep_for(TOVRA::Sql::detail::mysql::kSilenceBeforePing + 100ms);
      const auto inicio = std::chrono::steady_clock::now();
      auto& tomada = c.tomar(principal, error);
      const auto levou = std::chrono::steady_clock::now() - inicio;
      ASSERT_FALSE(error.hasError());
      EXPECT_EQ(&tomada, &principal);
      EXPECT_EQ(proxy.sessoes_retidas(), retidas + 1);
      EXPECT_GE(levou, TOVRA::Sql::detail::mysql::kPingTimeout - 100ms);
      EXPECT_LT(levou, TOVRA::Sql::detail::mysql::kPingTimeout + 5s);
      // A new session, and not the frozen one asked again.
      ASSERT_EQ(proxy.sessoes(), sessoes + 1);
      EXPECT_NE(connection_id(tomada), id);
    }
  }).join();
}

TEST(InformacoesBanco, ReportsTheLiveServer) {
  tovra::test::fresh_database fresh{"tovra_info"};
  TOVRA::Sql::Database db;
  Error error;
  ASSERT_TRUE(db.open(tovra::test::sql_url(fresh), error));

  velk::core::v6::result::stack stack;
  stack.push_item(tovra::sql::status_category::instance(), 3);
  // No meta_informacoes: the fourth query fails with the driver's 1146.
  EXPECT_FALSE(tovra::repository::obter_informacoes_banco(db, stack).has_value());
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.get_value(), 12);
  EXPECT_EQ(stack.get_argument_range().at(0).get_value(), "1146");

  // An empty table is no failure.
  db.exec(QStringLiteral("CREATE TABLE meta_informacoes (versao_bd BIGINT UNSIGNED NOT NULL PRIMARY KEY)"), error);
  auto empty = tovra::repository::obter_informacoes_banco(db, stack);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->database_version(), 0u);

  db.exec(QStringLiteral("INSERT INTO meta_informacoes VALUES (20)"), error);
  auto admin = tovra::test::admin_connection();
  auto info = tovra::repository::obter_informacoes_banco(db, stack);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(info->database_version(), 20u);

  auto expect_text = [&](const char* sql) {
    tovra::test::execute(admin.get(), "DO 0");
    Error e;
    auto r = db.exec(QString::fromUtf8(sql), e);
    EXPECT_TRUE(r.next(e));
    return r.row().value(std::size_t{0}).toString().toStdString();
  };
  EXPECT_EQ(std::to_string(info->max_connections()), expect_text("SELECT @@max_connections"));
  EXPECT_EQ(info->mysql_version(), expect_text("SELECT VERSION()"));
  EXPECT_GE(info->active_connections(), 2u);  // this connection and the admin one
  EXPECT_LT(info->max_connections_latency() + info->active_connections_latency() + info->mysql_version_latency() +
                info->database_version_latency(),
            60000u);

  TOVRA::Sql::Database nothing;
  EXPECT_FALSE(tovra::repository::obter_informacoes_banco(nothing, stack).has_value());
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.get_value(), 7);
}

}  // namespace
