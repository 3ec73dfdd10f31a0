#include "db/connections.h"

#include <mutex>
#include <utility>

#include "sql/retry.h"

namespace tovra::app::database {

namespace {

std::mutex url_mutex;
QUrl url_principal;
QUrl url_xml;

// The URL is copied under the mutex and the connect runs outside it, so a
// server that does not answer stalls only the threads that need it. A
// connection inside a transaction is handed out as it is, before any ping:
// a new session would carry on without the transaction, so its statements
// are left to fail until its owner rolls it back.
TOVRA::Sql::Database& obter(TOVRA::Sql::Database& conexao, const QUrl& url_guardada, TOVRA::Sql::Error& error) {
  error.clear();
  if (conexao.inTransaction() || conexao.ping()) {
    return conexao;
  }
  QUrl url;
  {
    std::lock_guard lock(url_mutex);
    url = url_guardada;
  }
  conexao.open(url, error);
  return conexao;
}

}  // namespace

void definir_url_principal(const QUrl& url) {
  std::lock_guard lock(url_mutex);
  url_principal = url;
}

void definir_url_xml(const QUrl& url) {
  std::lock_guard lock(url_mutex);
  url_xml = url;
}

TOVRA::Sql::Database& obter_conexao_principal(TOVRA::Sql::Error& error) {
  thread_local TOVRA::Sql::Database conexao;
  return obter(conexao, url_principal, error);
}

TOVRA::Sql::Database& obter_conexao_xml(TOVRA::Sql::Error& error) {
  thread_local TOVRA::Sql::Database conexao;
  return obter(conexao, url_xml, error);
}

TOVRA::Sql::Database& retomar_conexao(banco b, TOVRA::Sql::Database* da_chamada, TOVRA::Sql::Error& error) {
  if (da_chamada != nullptr && da_chamada->resumable()) {
    error.clear();
    return *da_chamada;
  }
  return b == banco::principal ? obter_conexao_principal(error) : obter_conexao_xml(error);
}

bool repetir_reconectando(banco b, std::chrono::steady_clock::time_point prazo, std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s) {
  return repetir_reconectando(b, nullptr, prazo, operacao, corpo, erro, s);
}

bool repetir_reconectando(banco b, TOVRA::Sql::Database* da_chamada, std::chrono::steady_clock::time_point prazo,
                          std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s) {
  // Only the first run may take the call's connection: a run after a lost
  // one fetches (and so checks) it again.
  TOVRA::Sql::Database* primeira = da_chamada;
  return ::tovra::sql::repetir_reconectando(
      prazo, operacao,
      [b, &primeira](TOVRA::Sql::Error& e) -> TOVRA::Sql::Database& {
        TOVRA::Sql::Database* atual = std::exchange(primeira, nullptr);
        return retomar_conexao(b, atual, e);
      },
      corpo, erro, s);
}

}  // namespace tovra::app::database
