#include "app/programa/arenas.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/chamada/processadores.h"

namespace tovra::app::programa {

namespace {

arenas decididas;

// A positive decimal number, all of the text; 0 otherwise.
std::size_t numero(std::string_view texto) noexcept {
  if (texto.empty() || texto.size() > 9) return 0;
  std::size_t n = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// The operator's bound of the arenas in the environment, as glibc reads it.
arenas do_ambiente() noexcept {
  if (const char* v = std::getenv("MALLOC_ARENA_MAX"); v != nullptr && numero(v) > 0)
    return {numero(v), "MALLOC_ARENA_MAX"};
  const char* tunaveis = std::getenv("GLIBC_TUNABLES");
  if (tunaveis == nullptr) return {};
  constexpr std::string_view nome = "glibc.malloc.arena_max=";
  std::string_view resto = tunaveis;
  while (!resto.empty()) {
    const auto fim = std::min(resto.find(':'), resto.size());
    const std::string_view item = resto.substr(0, fim);
    if (item.substr(0, nome.size()) == nome && numero(item.substr(nome.size())) > 0)
      return {numero(item.substr(nome.size())), "GLIBC_TUNABLES"};
    resto.remove_prefix(std::min(fim + 1, resto.size()));
  }
  return {};
}

}  // namespace

std::size_t arenas_para(std::size_t processadores) noexcept { return std::clamp<std::size_t>(2 * processadores, 2, 8); }

void limitar_arenas() noexcept {
  decididas = do_ambiente();
  if (decididas.origem != nullptr) return;
  const std::size_t maximo = arenas_para(chamada::processadores_disponiveis());
  decididas.maximo = ::mallopt(M_ARENA_MAX, static_cast<int>(maximo)) == 1 ? maximo : 0;
}

const arenas& arenas_limitadas() noexcept { return decididas; }

}  // namespace tovra::app::programa
