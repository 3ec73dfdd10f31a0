#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::detail {

// Text of the child path, or nullptr when a step is missing.
inline const velk::xml::v6::element* filho(const velk::xml::v6::element& e,
                                           std::initializer_list<std::string_view> caminho) {
  return e.find_path(caminho);
}

// Required text: pushes code 1 naming the element when missing.
inline bool texto(const velk::xml::v6::element& e, std::initializer_list<std::string_view> caminho, std::string& saida,
                  velk::core::v6::result::stack& stack) {
  const auto* f = e.find_path(caminho);
  if (f == nullptr) {
    std::string nome;
    for (auto c : caminho) nome += (nome.empty() ? "" : "/") + std::string(c);
    velk::core::v6::result::push<sefaz_data_result_category, 1>(stack, e.get_name() + "/" + nome);
    return false;
  }
  saida = f->get_text();
  return true;
}

inline bool numero(std::string_view t, std::uint64_t& n) {
  if (t.empty() || t.size() > 19) return false;
  n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace velk::erp::v10::erfb::nfe::detail

namespace velk::erp::v10::erfb::nfe::detail {

// Depth-first search of the first element with one of the local names.
inline const velk::xml::v6::element* procurar(const velk::xml::v6::element& e,
                                              std::initializer_list<std::string_view> nomes, int profundidade = 0) {
  if (e.is_element())
    for (auto n : nomes)
      if (e.get_name() == n) return &e;
  if (profundidade > 16) return nullptr;
  for (const auto& c : e.get_children())
    if (c.is_element())
      if (const auto* r = procurar(c, nomes, profundidade + 1)) return r;
  return nullptr;
}

inline std::string texto_opcional(const velk::xml::v6::element& e, std::string_view nome) {
  const auto* f = e.find_child(nome);
  return f ? f->get_text() : std::string();
}

}  // namespace velk::erp::v10::erfb::nfe::detail
