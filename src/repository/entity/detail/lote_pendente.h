#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sql/database.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// One batch of a queue: up to `tamanho` readable rows in id order, with
// their ids. `consultar(condicao, stack)` runs the queue's selection with
// the extra text appended; the rows read are locked for the caller's
// transaction, and rows another transaction holds are skipped. Rows that
// cannot be read stay pending and are stepped over by id, so they never
// take the places of readable ones. Empty with the failure on the stack
// when a statement fails.
template <class Registro, class Consultar>
std::vector<Registro> ler_lote_pendente(std::size_t tamanho, Consultar consultar, QStringList& ids,
                                        velk::core::v6::result::stack& s) {
  std::vector<Registro> lista;
  std::uint64_t ultimo_id = 0;
  for (;;) {
    const std::size_t faltam = tamanho - lista.size();
    auto result = consultar(
        QStringLiteral(" AND id > %1 ORDER BY id LIMIT %2 FOR UPDATE SKIP LOCKED").arg(ultimo_id).arg(faltam), s);
    if (s.failed()) return {};
    std::size_t linhas = 0;
    while (result.next(s)) {
      ++linhas;
      ultimo_id = result.row().value(QStringLiteral("id")).toULongLong();
      velk::core::v6::result::stack linha;
      auto registro = Registro::from_row(result.row(), linha);
      if (!registro) continue;  // logged by the read; the row stays pending
      ids << QString::number(registro->get_id());
      lista.push_back(std::move(*registro));
    }
    if (s.failed()) {
      ids.clear();
      return {};
    }
    if (linhas < faltam || lista.size() == tamanho) return lista;
  }
}

// Claims one batch of a queue: selects it (as ler_lote_pendente) and sets
// `marca` to 1 on exactly those rows in one transaction, so two callers,
// also in two processes on one database, never get the same row.
template <class Registro, class Consultar>
std::vector<Registro> reivindicar_lote(TOVRA::Sql::Database& db, const char* tabela, const char* marca,
                                       std::size_t tamanho, Consultar consultar, velk::core::v6::result::stack& s) {
  auto desfazer = [&db] {
    velk::core::v6::result::stack ignorada;
    db.exec(QStringLiteral("ROLLBACK"), ignorada);
  };
  db.exec(QStringLiteral("START TRANSACTION"), s);
  if (s.failed()) return {};
  QStringList ids;
  auto lista = ler_lote_pendente<Registro>(tamanho, consultar, ids, s);
  if (s.failed()) {
    desfazer();
    return {};
  }
  if (!lista.empty()) {
    // By primary key only: a scan of the table would wait on rows other
    // claims hold.
    db.exec(QStringLiteral("UPDATE %1 FORCE INDEX (PRIMARY) SET %2 = 1 WHERE id IN (%3)")
                .arg(QLatin1String(tabela), QLatin1String(marca), ids.join(QStringLiteral(", "))),
            s);
    if (s.failed()) {
      desfazer();
      return {};
    }
  }
  db.exec(QStringLiteral("COMMIT"), s);
  if (s.failed()) {
    desfazer();
    return {};
  }
  return lista;
}

// Sets claimed rows back to pending (`marca` 0), by id, in one statement.
inline bool liberar_lote(TOVRA::Sql::Database& db, const char* tabela, const char* marca,
                         const std::vector<std::uint64_t>& ids, velk::core::v6::result::stack& s) {
  if (ids.empty()) return true;
  QStringList lista;
  for (std::uint64_t id : ids) lista << QString::number(id);
  db.exec(QStringLiteral("UPDATE %1 FORCE INDEX (PRIMARY) SET %2 = 0 WHERE id IN (%3)")
              .arg(QLatin1String(tabela), QLatin1String(marca), lista.join(QStringLiteral(", "))),
          s);
  return !s.failed();
}

}  // namespace tovra::repository::entity::detail
