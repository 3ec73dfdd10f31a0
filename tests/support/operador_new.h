#pragma once

#include <cstddef>

// A test program that replaces the global operator new links
// operador_new.cpp and defines these two: every form of new and delete
// (arrays, nothrow, sized) goes through them.
namespace tovra::test {

// Memory for `n` bytes, or std::bad_alloc.
void* alocar_teste(std::size_t n);
void liberar_teste(void* p) noexcept;

}  // namespace tovra::test
