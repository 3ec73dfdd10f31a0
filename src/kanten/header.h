#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra::network::kanten {

// The 6-byte header shared by nanaimo packets and kanten messages: a
// big-endian length of what follows, then a big-endian type.
struct header {
  static constexpr std::size_t tamanho_codificado = 6;
  // Packet types: 1 opens the binary phase, 3 carries data.
  static constexpr std::uint16_t pacote_inicio = 1;
  static constexpr std::uint16_t pacote_dados = 3;

  std::uint32_t tamanho = 0;
  std::uint16_t tipo = 0;

  static header ler(const std::uint8_t* bytes) noexcept {
    header h;
    h.tamanho = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                std::uint32_t{bytes[3]};
    h.tipo = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    return h;
  }

  void escrever(std::uint8_t* bytes) const noexcept {
    bytes[0] = static_cast<std::uint8_t>(tamanho >> 24);
    bytes[1] = static_cast<std::uint8_t>(tamanho >> 16);
    bytes[2] = static_cast<std::uint8_t>(tamanho >> 8);
    bytes[3] = static_cast<std::uint8_t>(tamanho);
    bytes[4] = static_cast<std::uint8_t>(tipo >> 8);
    bytes[5] = static_cast<std::uint8_t>(tipo);
  }

  friend bool operator==(const header&, const header&) = default;
};

}  // namespace tovra::network::kanten
