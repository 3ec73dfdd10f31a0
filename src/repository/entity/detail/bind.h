#pragma once

#include <QString>

#include <cstdint>

#include "sql/database.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// Binds the value when present and NULL when absent.
template <class T>
bool bind_opcional(TOVRA::Sql::PreparedStatement& statement, const QString& nome,
                   const velk::core::v6::optional<T>& valor, velk::core::v6::result::stack& stack) {
  if (valor.has_value()) return statement.bindValue(nome, TOVRA::Sql::Value(*valor), stack);
  return statement.bindValue(nome, TOVRA::Sql::Value(TOVRA::Sql::Null{}), stack);
}

}  // namespace tovra::repository::entity::detail
