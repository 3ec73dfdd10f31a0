#include "repository/entity/grupo.h"

#include <QVariant>

#include <utility>

#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/tamanho.h"

namespace tovra::repository::entity {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

grupo::grupo(std::uint32_t codigo, QString nome) : codigo_(codigo), nome_(std::move(nome)) {}

grupo grupo::from_row(const TOVRA::Sql::Row& row) {
  grupo g;
  g.id_ = row.value(QStringLiteral("id")).toULongLong();
  g.codigo_ = row.value(QStringLiteral("codigo")).toUInt();
  g.nome_ = row.value(QStringLiteral("nome")).toString();
  const QVariant token = row.value(QStringLiteral("token"));
  if (!detail::nulo(token)) g.token_ = token.toString();
  return g;
}

optional<grupo> grupo::obter_por_codigo(TOVRA::Sql::Database& db, std::uint32_t codigo, stack& s) {
  auto result = db.exec(QStringLiteral("SELECT id, codigo, nome, token FROM grupo WHERE codigo = %1").arg(codigo), s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row());
}

bool grupo::bind_colunas(TOVRA::Sql::PreparedStatement& st, const grupo& g, stack& s) {
  return st.bindValue(QStringLiteral(":codigo"), Value(g.codigo_), s) &&
         st.bindValue(QStringLiteral(":nome"), Value(g.nome_), s) &&
         detail::bind_opcional(st, QStringLiteral(":token"), g.token_, s);
}

bool grupo::atualizar(TOVRA::Sql::Database& db, const grupo& g, stack& s) {
  auto st =
      db.prepare(QStringLiteral("UPDATE grupo SET codigo = :codigo, nome = :nome, token = :token WHERE id = :id"), s);
  if (s.failed()) return false;
  if (!st.bindValue(QStringLiteral(":id"), Value(g.id_), s) || !bind_colunas(st, g, s)) return false;
  st.execute(s);
  return !s.failed();
}

bool grupo::salvar(TOVRA::Sql::Database& db, stack& s) {
  // The sizes of the columns nome and token.
  if (!detail::cabe<5>(nome_, 128, "nome", s) || (token_.has_value() && !detail::cabe<6>(*token_, 128, "token", s)))
    return false;
  if (id_ != 0) return atualizar(db, *this, s);
  auto st = db.prepare(QStringLiteral("INSERT INTO grupo (codigo, nome, token) VALUES (:codigo, :nome, :token)"), s);
  if (s.failed() || !bind_colunas(st, *this, s)) return false;
  auto result = st.execute(s);
  if (s.failed()) return false;
  id_ = result.lastInsertId();
  return true;
}

}  // namespace tovra::repository::entity
