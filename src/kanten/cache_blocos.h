#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace tovra::network::kanten {

// A few heap blocks of the sizes that every request takes and gives back
// (the read room, the decoded message, the send with its answer), kept by
// the thread that freed them: a request reuses them instead of going to the
// heap, whose arenas the workers would otherwise share and trim. Small
// blocks and large ones go to the heap as usual; a thread keeps at most
// `blocos` blocks of at most `maior` bytes each.
class cache_blocos {
 public:
  static constexpr std::size_t menor = 1024;
  static constexpr std::size_t maior = 16u * 1024u;
  static constexpr int blocos = 8;

  // A block of at least n bytes, from malloc (null when memory runs out);
  // `capacidade` is set to its usable size.
  static void* tomar(std::size_t n, std::size_t& capacidade) noexcept;
  // Gives back a block from `tomar` or from malloc; null is ignored.
  static void devolver(void* bloco) noexcept;

  // The same for a single object of type T, constructed in place.
  template <class T, class... A>
  static T* criar(A&&... argumentos) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    std::size_t capacidade = 0;
    void* bloco = tomar(sizeof(T), capacidade);
    if (!bloco) throw std::bad_alloc();
    try {
      return ::new (bloco) T(std::forward<A>(argumentos)...);
    } catch (...) {
      devolver(bloco);
      throw;
    }
  }
  template <class T>
  static void destruir(T* objeto) noexcept {
    if (!objeto) return;
    objeto->~T();
    devolver(objeto);
  }

  template <class T>
  struct apagador {
    void operator()(T* objeto) const noexcept { destruir(objeto); }
  };
  template <class T>
  using ponteiro = std::unique_ptr<T, apagador<T>>;
};

// A base whose derived classes are allocated through the thread's cache:
// the operations of the request path.
struct alocado_em_cache {
  static void* operator new(std::size_t n) {
    std::size_t capacidade = 0;
    void* bloco = cache_blocos::tomar(n, capacidade);
    if (!bloco) throw std::bad_alloc();
    return bloco;
  }
  static void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    std::size_t capacidade = 0;
    return cache_blocos::tomar(n, capacidade);
  }
  static void operator delete(void* bloco) noexcept { cache_blocos::devolver(bloco); }
  static void operator delete(void* bloco, const std::nothrow_t&) noexcept { cache_blocos::devolver(bloco); }
};

}  // namespace tovra::network::kanten
