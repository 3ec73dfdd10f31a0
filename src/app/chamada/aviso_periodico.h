#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

namespace tovra::app::chamada {

// A refusal counted against a bound whose summary line comes at most once per
// `pausa`: when this refusal's line is due, the refusals since the line
// before (this one included); nothing otherwise. The caller holds whatever
// guards `ultimo` and `recusadas`.
inline std::optional<std::size_t> vez_de_avisar(std::optional<std::chrono::steady_clock::time_point>& ultimo,
                                                std::size_t& recusadas, std::chrono::seconds pausa) noexcept {
  ++recusadas;
  const auto agora = std::chrono::steady_clock::now();
  if (ultimo && agora - *ultimo < pausa) return std::nullopt;
  ultimo = agora;
  return std::exchange(recusadas, 0);
}

}  // namespace tovra::app::chamada
