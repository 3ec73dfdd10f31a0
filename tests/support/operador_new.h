#pragma once

#include <cstddef>

// A test program that replaces the global operator new links
// operador_new.cpp and defines these two: every form of new and delete
// (arrays, nothrow, sized) goes through them.
namespace tovra::test {

// Memory for `n` bytes, or std::bad_alloc.
void* alocar_teste(std::size_t n);
void liberar_teste(void* p) noexcept;

// The memory of the C heap, for an allocation the program lets through:
// std::bad_alloc when there is none. liberar_teste frees it with std::free.
void* memoria_do_sistema(std::size_t n);

}  // namespace tovra::test
