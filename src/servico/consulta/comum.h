#pragma once

#include <string>
#include <utility>

#include "velk/core/result.h"

// Small helpers the operations of this group share.
namespace tovra::app::servico::detail {

// The caller's stack replaced by one that holds only the new item.
template <class Categoria, int N, class... Args>
void substituir_pilha(velk::core::v6::result::stack& s, Args&&... args) {
    velk::core::v6::result::stack nova;
    velk::core::v6::result::push<Categoria, N>(nova, std::forward<Args>(args)...);
    s = std::move(nova);
}

// The converter's status as its item on a fresh stack: code 1 for an
// invalid parameter, code 2 for an invalid value.
void substituir_por_conversao(velk::core::v6::result::stack& s, int status);

}  // namespace tovra::app::servico::detail
