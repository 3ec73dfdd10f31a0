#pragma once

#include <utility>

#include "velk/core/result.h"

namespace tovra::app::servico::detail {

// A business refusal: the caller's stack becomes a fresh one holding only
// this item.
template <class Categoria, int N, class... Args>
void substituir(velk::core::v6::result::stack& s, Args&&... args) {
  velk::core::v6::result::stack nova;
  velk::core::v6::result::push<Categoria, N>(nova, std::forward<Args>(args)...);
  s = std::move(nova);
}

}  // namespace tovra::app::servico::detail
