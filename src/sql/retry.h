#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "sql/database.h"
#include "sql/error.h"
#include "sql/error_kind.h"
#include "velk/core/result.h"

namespace tovra::sql {

// How often a transaction is run when the database keeps refusing it for a
// conflict, and the longest pause before a repetition.
inline constexpr int tentativas_conflito = 6;
inline constexpr std::chrono::milliseconds pausa_maxima_conflito{160};

// The pause before the given repetition (1 = the first): random, up to
// 10 ms doubled per repetition and at most pausa_maxima_conflito, so that
// two servers that collided seldom collide again.
std::chrono::milliseconds pausa_conflito(int repeticao);

// Runs `corpo`, some database work that touched nothing outside the
// database (one transaction of its own, or one statement), again while it
// fails because the database refused it for a conflict with another
// transaction: a deadlock, or a cluster's certification conflict, after
// which the server rolled everything back. A ROLLBACK goes out after each
// refusal, and after any failure that left a transaction of the body's own
// on `db`; each repetition is logged at debug level. As with the
// handles' stack forms, `s` ends up empty on success and holds the failure
// otherwise: any other failure at once, or the last conflict (whose item
// reads "O banco de dados recusou a transação por conflito com outra
// transação"). Called while a transaction of the caller is open on `db`,
// it runs `corpo` once and hands any conflict up unrepeated: the conflict
// rolled back all of that transaction, so the whole of it is the one to
// run again. `operacao` names the work in the logs.
bool repetir_em_conflito(TOVRA::Sql::Database& db, std::string_view operacao,
                         const std::function<void(velk::core::v6::result::stack&)>& corpo,
                         velk::core::v6::result::stack& s);
// The same for work that reports through the SQL error record.
bool repetir_em_conflito(TOVRA::Sql::Database& db, std::string_view operacao,
                         const std::function<void(TOVRA::Sql::Error&)>& corpo, TOVRA::Sql::Error& erro);

// The longest pause between two runs of a save that met a lost connection.
inline constexpr std::chrono::milliseconds pausa_maxima_reconexao{1000};

// The pause before the given repetition (1 = the first) of a save that met
// a lost connection: 50 ms doubled per repetition, at most
// pausa_maxima_reconexao.
std::chrono::milliseconds pausa_reconexao(int repeticao);

// Whether a failure says only that the database could not be reached, the
// session was lost (a statement cut off included) or a cluster node is not
// ready yet: the database may be back a moment later.
bool falha_de_conexao(TOVRA::Sql::ErrorKind tipo);

// Runs `corpo` on the connection `conectar` hands out (the same handle,
// opened anew when its session is gone), and again, after a growing pause,
// while it fails only for a lost connection (falha_de_conexao), until
// `prazo`; after the first such failure it runs again whatever `prazo`: a
// session that went silent may have taken all that time to fail, and a new
// one may answer at once. Meant for the saves of what the tax authority
// answered, which a database that is away for a moment must not lose. A
// statement cut off may have taken effect, so `corpo` must be safe to run
// again: it writes only what its operation changes, under the condition it
// read. Conflicts are the body's own to repeat (repetir_em_conflito). A
// body that holds a transaction of its own is run again from its start: a
// run that failed with it still open, or lost with its session, has it
// rolled back first. Inside a transaction of the caller `corpo` runs once. When `conectar` could not open a connection
// at the last try, `erro` holds why, `corpo` did not run then and `s` is
// left as it was; otherwise `erro` is clear and `s` holds what the last run
// of `corpo` left. True when that run answered true with a clean stack.
// Every repetition is logged on the database category with `operacao`.
bool repetir_reconectando(std::chrono::steady_clock::time_point prazo, std::string_view operacao,
                          const std::function<TOVRA::Sql::Database&(TOVRA::Sql::Error&)>& conectar,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s);

}  // namespace tovra::sql
