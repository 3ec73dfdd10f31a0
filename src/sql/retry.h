#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "sql/database.h"
#include "sql/error.h"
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
// refusal, each repetition is logged at debug level. As with the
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

}  // namespace tovra::sql
