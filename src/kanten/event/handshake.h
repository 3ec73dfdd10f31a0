#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "kanten/event/espera.h"
#include "kanten/stream.h"
#include "velk/core/expected.h"

namespace tovra::network::event::server::handshake {

class error {
 public:
  static constexpr std::int32_t versao_nanaimo_nao_suportada = 0;
  static constexpr std::int32_t formato_invalido = 1;
  static constexpr std::int32_t tipo_pacote_inesperado = 2;
  static constexpr std::int32_t tamanho_pacote_invalido = 3;
  static constexpr std::int32_t versao_kanten_nao_suportada = 4;

  explicit error(std::int32_t codigo) : codigo_(codigo) {}
  std::int32_t get_codigo() const noexcept { return codigo_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
};

// The longest client line taken; a longer one fails the handshake.
inline constexpr std::size_t tamanho_maximo_linha = 256;

using conclusao = void (*)(std::shared_ptr<kanten::stream>& conexao,
                           const velk::core::v6::expected<std::int32_t>& resultado);

// The nanaimo handshake: the client's line and the reply, the start packet,
// and the protocol-version exchange. Completes with the protocol index. The
// client's line is read within `espera` from the start, and its version
// packet within `espera` from the start packet, however the client spreads
// its bytes; each write waits at most `espera`.
class operation : public operacao_conexao {
 public:
  operation(std::shared_ptr<kanten::stream> conexao, conclusao fim, velk::io::v6::context::timeout espera);

 protected:
  velk::core::v6::expected<velk::io::v6::context::monitor::proceeding::state> process() override;
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override;

 private:
  // True when it posted a read wait.
  velk::core::v6::expected<bool> ler_linha();
  // What is left of the read's time, or the time-out error once none is.
  velk::core::v6::expected<velk::io::v6::context::timeout> restante() const;

  std::shared_ptr<kanten::stream> handle_;
  conclusao fim_;
  velk::io::v6::context::timeout espera_;
  // When the read under way must be done: the line's, then the packet's.
  std::chrono::steady_clock::time_point prazo_;
  bool prazo_pacote_ = false;
  std::string linha_;
  std::int32_t codigo_linha_ = -1;  // the error code whose line is sent, -1 for the reply
  std::int32_t versao_ = 0;
};

}  // namespace tovra::network::event::server::handshake
