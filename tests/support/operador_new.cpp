#include "support/operador_new.h"

#include <new>

using tovra::test::alocar_teste;
using tovra::test::liberar_teste;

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
