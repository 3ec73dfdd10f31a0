#include "sql/retry.h"

#include <algorithm>
#include <random>
#include <string>

#include "app/chamada/processadores.h"
#include "app/log/categorias.h"
#include "sql/error_kind.h"
#include "velk/log/log.h"
#include "velk/log/logger.h"

namespace tovra::sql {

namespace {

using velk::core::v6::result::stack;

TOVRA::Sql::ErrorKind tipo(const stack& s) { return error_kind(s); }
TOVRA::Sql::ErrorKind tipo(const TOVRA::Sql::Error& e) { return TOVRA::Sql::errorKind(e); }
bool falhou(const stack& s) { return s.failed(); }
bool falhou(const TOVRA::Sql::Error& e) { return e.hasError(); }

std::string numero(const stack& s) {
  for (const auto& a : s.get_argument_range()) {
    if (a.get_name() == "driver_code") return a.get_value();
  }
  return {};
}
std::string numero(const TOVRA::Sql::Error& e) {
  const auto d = e.driverError();
  return d ? d->code().toStdString() : std::string();
}

// The one loop of both forms; `saida` ends up as a fresh record would on
// success, and holds the failure otherwise.
template <class Falha>
bool repetir(TOVRA::Sql::Database& db, std::string_view operacao, const std::function<void(Falha&)>& corpo,
             Falha& saida) {
  // Inside a transaction of the caller a conflict rolled back all of it:
  // only its owner can run it again, so the refusal goes up as it came.
  if (db.inTransaction()) {
    Falha propria;
    corpo(propria);
    saida = std::move(propria);
    return !falhou(saida);
  }
  for (int tentativa = 1;; ++tentativa) {
    Falha propria;
    corpo(propria);
    if (!falhou(propria)) {
      saida = Falha();
      return true;
    }
    const bool conflito = tipo(propria) == TOVRA::Sql::ErrorKind::Conflict;
    if (conflito || db.inTransaction()) {
      // After a conflict the server has rolled back already; this only
      // ends the client's side of a transaction the body left open, or
      // lost with its session.
      stack ignorada;
      db.exec(QStringLiteral("ROLLBACK"), ignorada);
    }
    if (!conflito || tentativa >= tentativas_conflito) {
      if (conflito) {
        auto linha = velk::log::v6::warning(tovra::app::log::categoria::database,
                                            "Transação recusada por conflito em todas as tentativas");
        linha.add_argument("operacao", operacao);
        linha.add_argument("tentativas", std::to_string(tentativa));
        linha << velk::log::v6::flush;
      }
      saida = std::move(propria);
      return false;
    }
    const auto pausa = pausa_conflito(tentativa);
    auto linha = velk::log::v6::debug(tovra::app::log::categoria::database,
                                      "Transação recusada por conflito com outra transação, repetindo");
    linha.add_argument("operacao", operacao);
    linha.add_argument("tentativa", std::to_string(tentativa + 1));
    linha.add_argument("pausa_ms", std::to_string(pausa.count()));
    linha.add_argument("errno", numero(propria));
    linha << velk::log::v6::flush;
    tovra::app::chamada::pausar(pausa);
  }
}

}  // namespace

std::chrono::milliseconds pausa_conflito(int repeticao) {
  thread_local std::mt19937 gerador{std::random_device{}()};
  const int expoente = std::clamp(repeticao - 1, 0, 16);
  const auto teto = std::min<std::int64_t>(std::int64_t{10} << expoente, pausa_maxima_conflito.count());
  std::uniform_int_distribution<std::int64_t> sorteio(1, teto);
  return std::chrono::milliseconds(sorteio(gerador));
}

bool repetir_em_conflito(TOVRA::Sql::Database& db, std::string_view operacao, const std::function<void(stack&)>& corpo,
                         stack& s) {
  return repetir<stack>(db, operacao, corpo, s);
}

bool repetir_em_conflito(TOVRA::Sql::Database& db, std::string_view operacao,
                         const std::function<void(TOVRA::Sql::Error&)>& corpo, TOVRA::Sql::Error& erro) {
  return repetir<TOVRA::Sql::Error>(db, operacao, corpo, erro);
}

std::chrono::milliseconds pausa_reconexao(int repeticao) {
  const int expoente = std::clamp(repeticao - 1, 0, 16);
  return std::chrono::milliseconds(
      std::min<std::int64_t>(std::int64_t{50} << expoente, pausa_maxima_reconexao.count()));
}

bool falha_de_conexao(TOVRA::Sql::ErrorKind tipo) {
  return tipo == TOVRA::Sql::ErrorKind::ConnectionLost || tipo == TOVRA::Sql::ErrorKind::NodeNotReady;
}

bool repetir_reconectando(std::chrono::steady_clock::time_point prazo, std::string_view operacao,
                          const std::function<TOVRA::Sql::Database&(TOVRA::Sql::Error&)>& conectar,
                          const std::function<bool(TOVRA::Sql::Database&, stack&)>& corpo, TOVRA::Sql::Error& erro,
                          stack& s) {
  for (int tentativa = 1;; ++tentativa) {
    TOVRA::Sql::Error sem_conexao;
    TOVRA::Sql::Database& db = conectar(sem_conexao);
    stack propria;
    bool ok = false;
    bool unica = false;
    TOVRA::Sql::ErrorKind kind = TOVRA::Sql::errorKind(sem_conexao);
    if (!sem_conexao.hasError()) {
      unica = db.inTransaction();
      ok = corpo(db, propria) && !propria.failed();
      kind = tipo(propria);
      if (!ok && !unica && db.inTransaction()) {
        // A transaction of the body's own, left open or lost with its
        // session: ended, so that the next run starts it anew on a new
        // session.
        stack ignorada;
        db.exec(QStringLiteral("ROLLBACK"), ignorada);
      }
    }
    const bool de_novo = !ok && !unica && falha_de_conexao(kind);
    const auto pausa = pausa_reconexao(tentativa);
    if (!de_novo || (tentativa > 1 && std::chrono::steady_clock::now() + pausa > prazo)) {
      if (de_novo) {
        auto linha = velk::log::v6::error(tovra::app::log::categoria::database,
                                          "A conexão com o banco de dados não voltou dentro do prazo");
        linha.add_argument("operacao", operacao);
        linha.add_argument("tentativas", std::to_string(tentativa));
        linha << velk::log::v6::flush;
      } else if (ok && tentativa > 1) {
        auto linha = velk::log::v6::information(tovra::app::log::categoria::database,
                                                "Gravado depois de reconectar ao banco de dados");
        linha.add_argument("operacao", operacao);
        linha.add_argument("tentativas", std::to_string(tentativa));
        linha << velk::log::v6::flush;
      }
      erro = sem_conexao;
      if (!sem_conexao.hasError()) s = std::move(propria);
      return ok;
    }
    const std::string motivo =
        sem_conexao.hasError() ? sem_conexao.code().message() : std::string(propria.get_message());
    const std::string codigo = sem_conexao.hasError() ? numero(sem_conexao) : numero(propria);
    // The first repetition is worth an operator's eye; the others only the debug log's.
    velk::log::v6::logger linha(tentativa == 1 ? velk::log::v6::level::warning : velk::log::v6::level::debug,
                                tovra::app::log::categoria::database,
                                "Conexão com o banco de dados perdida ao gravar, repetindo");
    linha.add_argument("operacao", operacao);
    linha.add_argument("tentativa", std::to_string(tentativa + 1));
    linha.add_argument("pausa_ms", std::to_string(pausa.count()));
    linha.add_argument("erro", motivo);
    linha.add_argument("errno", codigo);
    linha << velk::log::v6::flush;
    tovra::app::chamada::pausar(pausa);
  }
}

}  // namespace tovra::sql
