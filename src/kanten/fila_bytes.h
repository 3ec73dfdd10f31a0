#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "velk/io/buffer.h"

namespace tovra::network::kanten {

// A growable byte area: confirmed bytes at the front, then, between a
// `preparar` and the next `confirmar`, a prepared region to be filled.
// Consuming moves the rest to the front; room grows geometrically and is
// kept for the connection's life.
class fila_bytes {
 public:
  velk::io::v6::mutable_buffer preparar(std::size_t n) {
    redimensionar(confirmados_ + n);
    return {bytes_.data() + confirmados_, n};
  }
  // Keeps up to n bytes of the prepared region and drops the rest of it.
  void confirmar(std::size_t n) {
    confirmados_ += std::min(n, bytes_.size() - confirmados_);
    bytes_.resize(confirmados_);
  }
  void consumir(std::size_t n) {
    const std::size_t k = std::min(n, confirmados_);
    if (k == 0) return;
    std::memmove(bytes_.data(), bytes_.data() + k, bytes_.size() - k);
    confirmados_ -= k;
    bytes_.resize(bytes_.size() - k);
  }
  // Appends bytes as confirmed ones.
  void acrescentar(const void* data, std::size_t n) {
    auto region = preparar(n);
    if (n) std::memcpy(region.data(), data, n);
    confirmar(n);
  }

  const std::uint8_t* dados() const noexcept { return bytes_.data(); }
  std::uint8_t* dados() noexcept { return bytes_.data(); }
  std::size_t confirmados() const noexcept { return confirmados_; }
  std::size_t tamanho() const noexcept { return bytes_.size(); }
  std::size_t capacidade() const noexcept { return bytes_.capacity(); }

 private:
  void redimensionar(std::size_t n) {
    if (n > bytes_.capacity()) bytes_.reserve(std::max(n, bytes_.capacity() * 2));
    bytes_.resize(n);
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t confirmados_ = 0;
};

}  // namespace tovra::network::kanten
