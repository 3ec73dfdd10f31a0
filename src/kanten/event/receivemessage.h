#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kanten/cache_blocos.h"
#include "kanten/event/espera.h"
#include "kanten/message.h"
#include "kanten/stream.h"

namespace tovra::network::event::receivemessage {

using conclusao = void (*)(std::shared_ptr<kanten::stream>& conexao, std::optional<kanten::message>& mensagem,
                           const velk::core::v6::expected<void>& resultado);

// Receives one request: takes the message header out of the data packets,
// waits for the whole body and decodes it. Bytes after the message stay in
// the connection for the next receive. The body's bytes are taken from the
// bound of all connections (`limite_mensagens`) before any is kept, and held
// there until the connection's next receive; the room for the body is its
// size, not a doubling of it. A body without memory to keep or decode it is
// read and dropped and the connection marked with its type
// (`marcar_sem_memoria`), so that its process can answer the failure.
class operation : public operacao_conexao {
 public:
  operation(std::shared_ptr<kanten::stream> conexao, conclusao fim, velk::io::v6::context::timeout espera,
            std::uint32_t tamanho_maximo, std::size_t limite_mensagens);

  std::uint16_t get_tipo() const noexcept { return tipo_; }
  std::uint32_t get_tamanho() const noexcept { return tamanho_; }

 protected:
  velk::core::v6::expected<velk::io::v6::context::monitor::proceeding::state> process() override;
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override;

 private:
  std::shared_ptr<kanten::stream> handle_;
  conclusao fim_;
  velk::io::v6::context::timeout espera_;
  std::uint32_t tamanho_maximo_;
  std::size_t limite_mensagens_;
  std::uint16_t tipo_ = 0;
  std::uint32_t tamanho_ = 0;
  // Bytes of a body without memory to keep it, still to be read and dropped.
  std::uint64_t descartar_ = 0;
  std::int32_t versao_kanten_;
  // Made only when a body is decoded: a message record takes some kilobytes,
  // which a connection waiting for its next request does not hold.
  kanten::cache_blocos::ponteiro<std::optional<kanten::message>> mensagem_;
};

}  // namespace tovra::network::event::receivemessage
