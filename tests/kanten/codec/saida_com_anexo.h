#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kanten/codec/message_serializer.h"
#include "velk/io/buffer.h"

namespace tovra::test::kanten {

// An output that takes attachments, as a connection's does, keeping where
// each one went.
class saida_com_anexo final : public network::kanten::detail::saida_mensagem {
 public:
  velk::io::v6::mutable_buffer preparar_saida(std::size_t n) override { return vetor_.preparar_saida(n); }
  void confirmar_saida(std::size_t n) override { vetor_.confirmar_saida(n); }
  bool aceita_anexo() const noexcept override { return true; }
  void confirmar_com_anexo(std::size_t n, velk::io::v6::const_buffer anexo) noexcept override {
    vetor_.confirmar_saida(n);
    anexo_ = anexo;
  }
  // The frame as the wire gets it.
  std::vector<std::uint8_t> bytes() const {
    auto b = vetor_.bytes();
    const auto* a = static_cast<const std::uint8_t*>(anexo_.data());
    b.insert(b.end(), a, a + anexo_.size());
    return b;
  }
  velk::io::v6::const_buffer anexo() const noexcept { return anexo_; }

 private:
  network::kanten::detail::saida_vetor vetor_;
  velk::io::v6::const_buffer anexo_;
};

}  // namespace tovra::test::kanten
