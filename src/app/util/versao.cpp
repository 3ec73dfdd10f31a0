#include "app/util/versao.h"

#include <QStringList>

namespace tovra::util {

namespace {

// The difference of two elements, kept in range of a 32-bit result.
std::int32_t diferenca(std::int32_t a, std::int32_t b) {
  std::int64_t d = static_cast<std::int64_t>(a) - b;
  if (d > INT32_MAX) return INT32_MAX;
  if (d < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(d);
}

}  // namespace

std::int32_t comparar_versao(const versao& a, const versao& b) {
  const auto& x = a.get_numeros();
  const auto& y = b.get_numeros();
  std::size_t comum = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < comum; ++i)
    if (x[i] != y[i]) return diferenca(x[i], y[i]);
  if (x.size() > comum) return x[comum] == 0 ? 1 : x[comum];
  if (y.size() > comum) return y[comum] == 0 ? -1 : diferenca(0, y[comum]);
  return 0;
}

bool versao::operator==(const versao& outra) const { return comparar_versao(*this, outra) == 0; }

bool versao::operator!=(const versao& outra) const { return comparar_versao(*this, outra) != 0; }

QString juntar_numeros(const versao& valor) {
  QStringList partes;
  for (std::int32_t n : valor.get_numeros()) partes << QString::number(n);
  return partes.join('.');
}

}  // namespace tovra::util
