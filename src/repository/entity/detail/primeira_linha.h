#pragma once

#include "sql/database.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// Runs a probe and gives its first row: empty when there is none or the
// statement failed (the stack tells which). The result is gone when this
// returns, so the rows left unread no longer hold the connection and the
// write that follows goes out on the same session.
inline velk::core::v6::optional<TOVRA::Sql::Row> primeira_linha(TOVRA::Sql::PreparedStatement& sonda,
                                                                velk::core::v6::result::stack& s) {
  auto result = sonda.execute(s);
  if (s.failed() || !result.next(s)) return {};
  return result.row();
}

}  // namespace tovra::repository::entity::detail
