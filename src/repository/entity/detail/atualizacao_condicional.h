#pragma once

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <vector>

#include "sql/database.h"
#include "sql/value.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// What a save did with the stored row.
enum class gravacao : std::uint8_t {
  // Written, or nothing had changed, or the row already held the values.
  gravada,
  // Another operation changed a column this one changes since it was read:
  // nothing was written and the record now holds the stored row.
  prevaleceu,
  // The row is no longer stored; nothing was written.
  ausente,
  // The database failed; the failure is on the stack.
  falhou,
};

// One column a conditional update may write, for records (or images of
// them) of type T: how two of them compare on it, as the column keeps it,
// and how one binds it under a parameter name.
template <class T>
struct coluna_mutavel {
  const char* nome;
  bool (*igual)(const T&, const T&);
  bool (*vincular)(TOVRA::Sql::PreparedStatement&, const QString&, const T&, velk::core::v6::result::stack&);
};

template <class T>
using colunas_mutaveis = std::vector<const coluna_mutavel<T>*>;

// The columns of `todas` in which `agora` differs from `lido`.
template <class T, class Todas>
colunas_mutaveis<T> alteradas(const Todas& todas, const T& agora, const T& lido) {
  colunas_mutaveis<T> out;
  for (const coluna_mutavel<T>& c : todas) {
    if (!c.igual(agora, lido)) out.push_back(&c);
  }
  return out;
}

// Every listed column holds the same in both.
template <class T>
bool iguais(const colunas_mutaveis<T>& lista, const T& a, const T& b) {
  for (const coluna_mutavel<T>* c : lista) {
    if (!c->igual(a, b)) return false;
  }
  return true;
}

inline QString parametro_lido(const char* nome) { return QStringLiteral(":lido_") + QLatin1String(nome); }

// " AND c <=> :lido_c" for each listed column: the row still holds what was read.
template <class T>
QString condicao_lidos(const colunas_mutaveis<T>& lista) {
  QString texto;
  for (const coluna_mutavel<T>* c : lista) {
    texto += QStringLiteral(" AND ") + QLatin1String(c->nome) + QStringLiteral(" <=> ") + parametro_lido(c->nome);
  }
  return texto;
}

template <class T>
bool vincular_lidos(TOVRA::Sql::PreparedStatement& st, const colunas_mutaveis<T>& lista, const T& lido,
                    velk::core::v6::result::stack& s) {
  for (const coluna_mutavel<T>* c : lista) {
    if (!c->vincular(st, parametro_lido(c->nome), lido, s)) return false;
  }
  return true;
}

// UPDATE of the columns `escritas` of the row `id` of `tabela` (a name of
// the caller's code, never outside input) to `agora`'s values, only while
// each of `condicionadas` still holds `lido`'s and `condicao` holds (SQL text
// of the caller's code, " AND ..." or empty). The rows matched (the
// connection reports matched rows, changed or not), or nothing on a
// failure. `escritas` is not empty.
template <class T>
velk::core::v6::optional<std::uint64_t> atualizar_condicional(TOVRA::Sql::Database& db, const char* tabela,
                                                              std::uint64_t id, const colunas_mutaveis<T>& escritas,
                                                              const T& agora, const colunas_mutaveis<T>& condicionadas,
                                                              const T& lido, const QString& condicao,
                                                              velk::core::v6::result::stack& s) {
  QString sql = QStringLiteral("UPDATE ") + QLatin1String(tabela) + QStringLiteral(" SET ");
  for (std::size_t i = 0; i < escritas.size(); ++i) {
    if (i > 0) sql += QStringLiteral(", ");
    sql += QLatin1String(escritas[i]->nome) + QStringLiteral(" = :") + QLatin1String(escritas[i]->nome);
  }
  sql += QStringLiteral(" WHERE id = :id") + condicao_lidos(condicionadas) + condicao;
  auto st = db.prepare(sql, s);
  if (s.failed()) return {};
  for (const coluna_mutavel<T>* c : escritas) {
    if (!c->vincular(st, QStringLiteral(":") + QLatin1String(c->nome), agora, s)) return {};
  }
  if (!st.bindValue(QStringLiteral(":id"), TOVRA::Sql::Value(id), s) || !vincular_lidos(st, condicionadas, lido, s)) {
    return {};
  }
  auto result = st.execute(s);
  if (s.failed()) return {};
  return result.numRowsAffected();
}

// The same, only while each changed column still holds what was read.
template <class T>
velk::core::v6::optional<std::uint64_t> atualizar_condicional(TOVRA::Sql::Database& db, const char* tabela,
                                                              std::uint64_t id, const colunas_mutaveis<T>& mudadas,
                                                              const T& agora, const T& lido,
                                                              velk::core::v6::result::stack& s) {
  return atualizar_condicional(db, tabela, id, mudadas, agora, mudadas, lido, QString(), s);
}

}  // namespace tovra::repository::entity::detail
