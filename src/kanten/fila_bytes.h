#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kanten/cache_blocos.h"
#include "velk/io/buffer.h"

namespace tovra::network::kanten {

// A growable byte area: confirmed bytes at the front, then, between a
// `preparar` and the next `confirmar`, a prepared region to be filled.
// Consumed bytes are skipped, and moved over only when room is needed; room
// grows geometrically, is never zero-filled (a prepared region is about to
// be overwritten) and goes back with `liberar_se_vazia` (to the thread's
// block cache, see cache_blocos), so an idle connection holds none.
class fila_bytes {
 public:
  fila_bytes() noexcept = default;
  fila_bytes(const fila_bytes&) = delete;
  fila_bytes& operator=(const fila_bytes&) = delete;
  fila_bytes(fila_bytes&& outra) noexcept
      : bytes_(outra.bytes_),
        capacidade_(outra.capacidade_),
        inicio_(outra.inicio_),
        tamanho_(outra.tamanho_),
        confirmados_(outra.confirmados_) {
    outra.bytes_ = nullptr;
    outra.capacidade_ = outra.inicio_ = outra.tamanho_ = outra.confirmados_ = 0;
  }
  ~fila_bytes() { cache_blocos::devolver(bytes_); }

  velk::io::v6::mutable_buffer preparar(std::size_t n) {
    tamanho_ = confirmados_;
    reservar(n);
    tamanho_ = confirmados_ + n;
    return {dados() + confirmados_, n};
  }
  // Keeps up to n bytes of the prepared region and drops the rest of it.
  void confirmar(std::size_t n) noexcept {
    confirmados_ += std::min(n, tamanho_ - confirmados_);
    tamanho_ = confirmados_;
  }
  void consumir(std::size_t n) noexcept {
    const std::size_t k = std::min(n, confirmados_);
    inicio_ += k;
    confirmados_ -= k;
    tamanho_ -= k;
    if (tamanho_ == 0) inicio_ = 0;
  }
  // Appends bytes as confirmed ones.
  void acrescentar(const void* data, std::size_t n) {
    if (n == 0) return;
    auto region = preparar(n);
    std::memcpy(region.data(), data, n);
    confirmar(n);
  }
  // Room for n more bytes after the confirmed ones, grown to exactly that
  // rather than doubled: a message whose size is known takes no more.
  void reservar_exato(std::size_t n) { reservar(n, true); }
  // Gives the room back when nothing is held in it.
  void liberar_se_vazia() noexcept {
    if (tamanho_ != 0) return;
    cache_blocos::devolver(bytes_);
    bytes_ = nullptr;
    capacidade_ = inicio_ = 0;
  }

  const std::uint8_t* dados() const noexcept { return bytes_ + inicio_; }
  std::uint8_t* dados() noexcept { return bytes_ + inicio_; }
  std::size_t confirmados() const noexcept { return confirmados_; }
  std::size_t tamanho() const noexcept { return tamanho_; }
  std::size_t capacidade() const noexcept { return capacidade_; }

 private:
  // Room for n more bytes after the confirmed ones.
  void reservar(std::size_t n, bool exato = false) {
    const std::size_t preciso = confirmados_ + n;
    if (inicio_ + preciso <= capacidade_) return;
    if (inicio_ > 0) {
      // The bytes already skipped make room before any growth does.
      if (confirmados_ > 0) std::memmove(bytes_, bytes_ + inicio_, confirmados_);
      inicio_ = 0;
      if (preciso <= capacidade_) return;
    }
    const std::size_t nova = exato ? preciso : std::max(preciso, capacidade_ * 2);
    if (!bytes_) {
      std::size_t capacidade = 0;
      bytes_ = static_cast<std::uint8_t*>(cache_blocos::tomar(nova, capacidade));
      if (!bytes_) throw std::bad_alloc();
      capacidade_ = capacidade;
      return;
    }
    auto* bloco = static_cast<std::uint8_t*>(std::realloc(bytes_, nova));
    if (!bloco) throw std::bad_alloc();
    bytes_ = bloco;
    capacidade_ = nova;
  }

  std::uint8_t* bytes_ = nullptr;
  std::size_t capacidade_ = 0;
  std::size_t inicio_ = 0;
  std::size_t tamanho_ = 0;
  std::size_t confirmados_ = 0;
};

}  // namespace tovra::network::kanten
