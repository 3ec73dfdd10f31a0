#include "kanten/cache_blocos.h"

#include <malloc.h>

namespace tovra::network::kanten {

namespace {

// Trivially destructible, so a block given back while the thread ends (after
// the guard below has emptied the cache) still finds it and goes to the heap.
struct cache_thread {
  void* bloco[cache_blocos::blocos];
  std::size_t capacidade[cache_blocos::blocos];
  int quantidade;
  bool encerrado;
};

thread_local cache_thread cache{};

// Gives the kept blocks back to the heap when the thread ends.
struct guarda_thread {
  bool registrada = false;
  ~guarda_thread() {
    for (int i = 0; i < cache.quantidade; ++i) std::free(cache.bloco[i]);
    cache.quantidade = 0;
    cache.encerrado = true;
  }
};

thread_local guarda_thread guarda;

}  // namespace

void* cache_blocos::tomar(std::size_t n, std::size_t& capacidade) noexcept {
  if (n >= menor && n <= maior) {
    // The smallest kept block that holds n bytes.
    int melhor = -1;
    for (int i = 0; i < cache.quantidade; ++i) {
      if (cache.capacidade[i] >= n && (melhor < 0 || cache.capacidade[i] < cache.capacidade[melhor])) melhor = i;
    }
    if (melhor >= 0) {
      void* bloco = cache.bloco[melhor];
      capacidade = cache.capacidade[melhor];
      --cache.quantidade;
      cache.bloco[melhor] = cache.bloco[cache.quantidade];
      cache.capacidade[melhor] = cache.capacidade[cache.quantidade];
      return bloco;
    }
  }
  void* bloco = std::malloc(n == 0 ? 1 : n);
  capacidade = bloco ? ::malloc_usable_size(bloco) : 0;
  return bloco;
}

void cache_blocos::devolver(void* bloco) noexcept {
  if (!bloco) return;
  const std::size_t capacidade = ::malloc_usable_size(bloco);
  if (capacidade < menor || capacidade > maior || cache.encerrado || cache.quantidade == blocos) {
    std::free(bloco);
    return;
  }
  // The first use of the guard registers its destructor for this thread.
  guarda.registrada = true;
  cache.bloco[cache.quantidade] = bloco;
  cache.capacidade[cache.quantidade] = capacidade;
  ++cache.quantidade;
}

}  // namespace tovra::network::kanten
