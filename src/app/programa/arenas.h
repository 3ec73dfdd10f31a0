#pragma once

#include <cstddef>

// glibc's malloc gives a thread that allocates while the others hold theirs a
// heap of its own (an arena), each reserving 64 MiB of address space, up to
// eight per processor of the host whatever the process's affinity. A server
// whose calls each hold a thread would map gigabytes it never touches, and
// die of an address-space limit (ulimit -v) long before it runs out of
// memory; the arenas each keep the memory freed in them, too. So the arenas
// follow the processors the process may use.
namespace tovra::app::programa {

struct arenas {
  // The bound in force; 0 when glibc refused it.
  std::size_t maximo = 0;
  // The environment variable the operator bounded them with, or null.
  const char* origem = nullptr;
};

// The bound for a process that may run on `processadores` processors: a few
// arenas each, enough that the calls on the processors seldom share one, at
// most eight in all.
std::size_t arenas_para(std::size_t processadores) noexcept;

// Bounds the arenas. It runs first in main, before any thread exists, since
// a thread keeps the arena it got at its first allocation. An operator's
// MALLOC_ARENA_MAX (or glibc.malloc.arena_max in GLIBC_TUNABLES), which glibc
// applied itself, stands.
void limitar_arenas() noexcept;

// What limitar_arenas decided, for the start-up lines.
const arenas& arenas_limitadas() noexcept;

}  // namespace tovra::app::programa
