#pragma once

#include "sql/database.h"
#include "sql/retry.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// Runs a save (statements in autocommit, each rolled back alone by a
// conflict) again while the database refuses it for a conflict with
// another transaction, as two servers on two nodes of a cluster writing
// the same row are; inside a transaction of the caller it runs once and
// the conflict goes up to the caller. `salvar` answers whether it wrote;
// the stack ends up as its last run left it.
template <class Salvar>
bool salvar_repetindo(TOVRA::Sql::Database& db, const char* operacao, velk::core::v6::result::stack& s,
                      Salvar&& salvar) {
  bool ok = false;
  const bool feito = ::tovra::sql::repetir_em_conflito(
      db, operacao, [&](velk::core::v6::result::stack& p) { ok = salvar(p); }, s);
  return feito && ok;
}

}  // namespace tovra::repository::entity::detail
