#pragma once

#include <QString>

#include <cstdint>
#include <random>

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

}  // namespace tovra::repository::entity::detail
