#pragma once

#include <string>
#include <utility>
#include <vector>

#include "velk/core/result.h"

namespace tovra::test::cancelamento {

// The stack's items as (category, code), newest first.
inline std::vector<std::pair<std::string, int>> itens(const velk::core::v6::result::stack& s) {
  std::vector<std::pair<std::string, int>> r;
  for (const auto& i : s) r.emplace_back(i.get_category().name(), i.get_value());
  return r;
}

inline std::string argumento(const velk::core::v6::result::stack& s, const std::string& nome) {
  if (!s.failed()) return {};
  for (const auto& a : s.get_argument_range())
    if (a.get_name() == nome) return a.get_value();
  return {};
}

inline const char* const servico_geral = "tovra-app-servico-geral";
inline const char* const app_geral = "tovra-app-geral";
inline const char* const categoria_cancelamento = "tovra-app-servico-cancelamento";

}  // namespace tovra::test::cancelamento

namespace tovra::test::cancelamento {

// Every item with its arguments, for failure messages.
inline std::string descrever(const velk::core::v6::result::stack& s) {
  std::string r;
  for (const auto& i : s) {
    r += std::string(i.get_category().name()) + "/" + std::to_string(i.get_value()) + " " + i.get_message();
    for (const auto& a : i.get_arguments()) r += " [" + a.get_name() + "=" + a.get_value() + "]";
    r += "\n";
  }
  return r;
}

}  // namespace tovra::test::cancelamento
