#include "app/util/cpf_texto.h"

#include <cstdio>

namespace tovra::util {

bool cpf_texto::from_string(std::string_view texto) {
  std::size_t i = 0;
  bool negativo = false;
  if (!texto.empty() && texto.front() == '-') {
    negativo = true;
    i = 1;
  }
  // Accumulated as unsigned so that more digits than a CPF has wrap instead
  // of overflowing a signed value.
  std::uint64_t valor = 0;
  for (; i < texto.size(); ++i) {
    char c = texto[i];
    if (c < '0' || c > '9') {
      numero_ = static_cast<std::int64_t>(negativo ? 0 - valor : valor);
      return false;
    }
    valor = valor * 10 + static_cast<std::uint64_t>(c - '0');
  }
  numero_ = static_cast<std::int64_t>(negativo ? 0 - valor : valor);
  texto_.assign(texto);
  return true;
}

bool cpf_texto::from_numero(std::uint64_t numero) {
  if (numero > 99999999999ULL) {
    texto_.clear();
    return false;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%011llu", static_cast<unsigned long long>(numero));
  numero_ = static_cast<std::int64_t>(numero);
  texto_ = buffer;
  return true;
}

}  // namespace tovra::util
