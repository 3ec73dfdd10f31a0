#pragma once

#include <string_view>

namespace velk::erp::v10::fiscal {

// The enumerations of the model stand for codes of the published NF-e layout.
// Each one specialises codigos_nfe next to its declaration with the code of
// every enumerator, in declaration order, so that the XML writer and reader
// share one table and a misplaced enumerator shows up in one place.
template <class Enum>
struct codigo_nfe_item {
  Enum valor;
  std::string_view codigo;
};

template <class Enum>
struct codigos_nfe;

// The layout code of an enumerator; empty for a value that names none.
template <class Enum>
constexpr std::string_view codigo_nfe(Enum valor) noexcept {
  for (const auto& item : codigos_nfe<Enum>::itens) {
    if (item.valor == valor) {
      return item.codigo;
    }
  }
  return {};
}

// The enumerator of a layout code; false (and valor unchanged) for an unknown code.
template <class Enum>
constexpr bool from_codigo_nfe(std::string_view codigo, Enum& valor) noexcept {
  for (const auto& item : codigos_nfe<Enum>::itens) {
    if (item.codigo == codigo) {
      valor = item.valor;
      return true;
    }
  }
  return false;
}

}  // namespace velk::erp::v10::fiscal
