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
