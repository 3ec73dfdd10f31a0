#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <utility>

namespace tovra::repository::entity::detail {

// The assignments of an UPDATE that writes only the columns whose bit is
// in `alterados`, each bound to the parameter of its own name
// ("prioridade = :prioridade, enviou = :enviou"); empty when none is.
template <std::size_t N>
QString atribuicoes(unsigned alterados, const std::pair<unsigned, const char*> (&colunas)[N]) {
  QStringList lista;
  for (const auto& [bit, nome] : colunas) {
    if ((alterados & bit) != 0) lista << QStringLiteral("%1 = :%1").arg(QLatin1String(nome));
  }
  return lista.join(QStringLiteral(", "));
}

}  // namespace tovra::repository::entity::detail
