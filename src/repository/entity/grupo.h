#pragma once

#include <QString>

#include <cstdint>

#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity {

// A group of companies under a numeric code (table grupo). The token is
// only stored; an absent one is NULL, an empty one stays present.
class grupo {
 public:
  grupo(std::uint32_t codigo, QString nome);

  static grupo from_row(const TOVRA::Sql::Row& row);
  static velk::core::v6::optional<grupo> obter_por_codigo(TOVRA::Sql::Database& db, std::uint32_t codigo,
                                                          velk::core::v6::result::stack& stack);
  // The update half of salvar.
  static bool atualizar(TOVRA::Sql::Database& db, const grupo& g, velk::core::v6::result::stack& stack);

  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // The registration's name for salvar: inserts a new group, updates a stored one.
  bool inserir(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack) { return salvar(db, stack); }

  std::uint64_t get_id() const { return id_; }
  std::uint32_t get_codigo() const { return codigo_; }
  QString get_nome() const { return nome_; }
  velk::core::v6::optional<QString> get_token() const { return token_; }
  void set_token(velk::core::v6::optional<QString> token) { token_ = std::move(token); }

 private:
  grupo() = default;
  static bool bind_colunas(TOVRA::Sql::PreparedStatement& st, const grupo& g, velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  std::uint32_t codigo_ = 0;
  QString nome_;
  velk::core::v6::optional<QString> token_;
};

}  // namespace tovra::repository::entity
