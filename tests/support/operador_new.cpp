#include "support/operador_new.h"

#include <cstdlib>
#include <new>

using tovra::test::alocar_teste;
using tovra::test::liberar_teste;

void* tovra::test::memoria_do_sistema(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  return p;
}

void* operator new(std::size_t n) { return alocar_teste(n); }
void* operator new[](std::size_t n) { return alocar_teste(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return alocar_teste(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return alocar_teste(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { liberar_teste(p); }
void operator delete[](void* p) noexcept { liberar_teste(p); }
void operator delete(void* p, std::size_t) noexcept { liberar_teste(p); }
void operator delete[](void* p, std::size_t) noexcept { liberar_teste(p); }
