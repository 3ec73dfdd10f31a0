#include "vigia_alocacao.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "support/operador_new.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVRA_VIGIA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVRA_VIGIA_ASAN 1
#endif
#endif

#ifdef TOVRA_VIGIA_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Zero while nothing is watched on this thread.
thread_local std::size_t limite_atual = 0;

[[noreturn]] void terminar(const char* texto, std::size_t tamanho) noexcept {
  (void)!::write(STDERR_FILENO, texto, tamanho);
  std::abort();
}

void conferir(std::size_t n) noexcept {
  const std::size_t limite = limite_atual;
  if (limite == 0 || n < limite) return;
  // What reports it may allocate too.
  limite_atual = 0;
  char texto[128];
  const int t =
      std::snprintf(texto, sizeof texto, "vigia_alocacao: an allocation of %zu bytes, the limit is %zu\n", n, limite);
  terminar(texto, t > 0 ? std::min(static_cast<std::size_t>(t), sizeof texto - 1) : 0);
}

#ifdef TOVRA_VIGIA_ASAN
void ao_alocar(const volatile void*, std::size_t n) { conferir(n); }
void ao_liberar(const volatile void*) {}
const int ganchos = __sanitizer_install_malloc_and_free_hooks(ao_alocar, ao_liberar);
#endif

}  // namespace

tovra::test::vigia_alocacao::vigia_alocacao(std::size_t limite) noexcept : anterior_(limite_atual) {
#ifdef TOVRA_VIGIA_ASAN
  // Without its hook the C heap would go unwatched.
  static constexpr char sem_ganchos[] = "vigia_alocacao: no allocation hook is free\n";
  if (!ganchos) terminar(sem_ganchos, sizeof sem_ganchos - 1);
#endif
  limite_atual = limite;
}

tovra::test::vigia_alocacao::~vigia_alocacao() { limite_atual = anterior_; }

// Memory of its own rather than operador_new.cpp's: the fuzzer does not link
// that, keeping the sanitizer's operator new and its checks of new against
// delete.
void* tovra::test::alocar_teste(std::size_t n) {
  conferir(n);
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  return p;
}

void tovra::test::liberar_teste(void* p) noexcept { std::free(p); }
