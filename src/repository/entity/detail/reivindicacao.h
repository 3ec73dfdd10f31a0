#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "sql/database.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// What tells one claim of a queue row from every other (column
// token_reivindicacao, beside the claim's stamp): 128 bits of the system's
// random source as 32 hex digits, drawn anew for every claim. Two claims
// stamped in the same millisecond, by one process or by daemons on two
// nodes, still hold different tokens, so a release conditioned on it
// never touches a claim that took the row over. A write of a document's
// XML row that is to be taken back is named the same way (token_gravacao).
// The text is only hex digits, safe in a statement.
inline QString token_reivindicacao() {
  thread_local std::random_device fonte;
  QString token;
  token.reserve(32);
  for (int i = 0; i < 4; ++i)
    token += QStringLiteral("%1").arg(static_cast<std::uint32_t>(fonte()), 8, 16, QLatin1Char('0'));
  return token;
}

// The statement's text of a claim's age bound, read on the database's
// clock: every daemon of a cluster agrees on the age of a claim whatever
// its host's clock says.
inline QString limite_reivindicacao(std::int64_t segundos) {
  return QStringLiteral("UTC_TIMESTAMP(3) - INTERVAL %1 SECOND").arg(segundos);
}

// Which of the rows `ids` of `tabela` the claim `token` holds once it has
// committed, as the cluster keeps them: a claim hands out only those. A
// COMMIT that returned OK does not show it alone. On a Galera cluster a
// claim certified on its node may be aborted by a write set of another
// node that meets its row locks, and replayed; meanwhile its locks are
// gone and another claim of the same node, which certification never
// weighs against it, may take its rows, commit too and leave its own token
// on them. So the rows are read once more, in a statement of their own:
// with a shared lock on each (it waits for a transaction of this node that
// still holds one) and, on a node of a cluster, after the node has applied
// every write set the cluster ordered before the read (wsrep_sync_wait),
// the other claim's included. The read is run again when the database
// refused it for a conflict. Empty with the failure on the stack when it
// failed: whether the claim holds its rows is then unknown.
std::vector<std::uint64_t> reivindicadas(TOVRA::Sql::Database& db, const char* tabela, const QStringList& ids,
                                         const QString& token, velk::core::v6::result::stack& s);

// The warning that a claim found `quantas` of its rows of `tabela` taken
// by another claim once both had committed (see reivindicadas).
void avisar_tomadas(const char* tabela, std::size_t quantas);

}  // namespace tovra::repository::entity::detail
