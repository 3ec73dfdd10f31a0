#pragma once

#include <QString>
#include <QVector>

#include <cstddef>
#include <string_view>
#include <utility>

#include "app/servico/status/empresa_result_category.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// Whether a value of `tamanho` fits a column of `maximo`; when it does not,
// the stack is set to code N of the company category, which names the field,
// so that the client is told which value is too long, not the driver's text.
template <int N>
bool cabe(std::size_t tamanho, std::size_t maximo, std::string_view campo, velk::core::v6::result::stack& s) {
  if (tamanho <= maximo) return true;
  velk::core::v6::result::stack nova;
  velk::core::v6::result::push<app::servico::status::empresa_result_category, N>(nova, campo, maximo, tamanho);
  s = std::move(nova);
  return false;
}

// A text column counts characters (code points), not UTF-16 units.
template <int N>
bool cabe(const QString& texto, std::size_t maximo, std::string_view campo, velk::core::v6::result::stack& s) {
  return cabe<N>(static_cast<std::size_t>(texto.toUcs4().size()), maximo, campo, s);
}

}  // namespace tovra::repository::entity::detail
