#ifndef TOVRA_REPOSITORY_ENTITY_DETAIL_LOTE_PENDENTE_H_
#define TOVRA_REPOSITORY_ENTITY_DETAIL_LOTE_PENDENTE_H_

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
// the extra text appended. Rows that cannot be read stay pending and are
// stepped over by id, so they never take the places of readable ones.
// Empty with the failure on the stack when a statement fails.
template <class Registro, class Consultar>
std::vector<Registro> ler_lote_pendente(std::size_t tamanho, Consultar consultar, QStringList& ids,
                                        velk::core::v6::result::stack& s) {
  std::vector<Registro> lista;
  std::uint64_t ultimo_id = 0;
  for (;;) {
    const std::size_t faltam = tamanho - lista.size();
    auto result = consultar(QStringLiteral(" AND id > %1 ORDER BY id LIMIT %2").arg(ultimo_id).arg(faltam), s);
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

}  // namespace tovra::repository::entity::detail

#endif  // TOVRA_REPOSITORY_ENTITY_DETAIL_LOTE_PENDENTE_H_
