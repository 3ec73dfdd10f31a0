#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "kanten/cache_blocos.h"
#include "kanten/codec/message_serializer.h"
#include "kanten/event/espera.h"
#include "kanten/message.h"
#include "kanten/stream.h"

namespace tovra::network::event::sendmessage {

// Writes `mensagem` as one data packet at the end of `saida`; a message that
// cannot be encoded appends nothing and is the writer's error.
velk::core::v6::expected<void> write_message(kanten::stream::buffer& saida, std::int32_t versao_kanten,
                                             const kanten::message& mensagem);

using conclusao = void (*)(std::shared_ptr<kanten::stream>& conexao, const velk::core::v6::expected<void>& resultado);

// The answer written in place of a message that cannot be written (too large
// for one message, or no memory to encode it), for the protocol index given;
// none ends the send with the writer's error.
using substituicao = std::optional<kanten::message> (*)(std::int32_t versao_kanten);

// Writes one message into the connection's output and the output to the
// socket, without time-out, then calls the completion it was given.
// It holds its message inline, some kilobytes on every answer, so it is
// allocated through the thread's block cache.
class operacao_envio : public operacao_conexao, public kanten::alocado_em_cache {
 public:
  operacao_envio(std::shared_ptr<kanten::stream> conexao, conclusao fim, kanten::message mensagem,
                 substituicao substituta = nullptr);
  ~operacao_envio() override;

 protected:
  velk::core::v6::expected<velk::io::v6::context::monitor::proceeding::state> process() override;
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override;

 private:
  std::shared_ptr<kanten::stream> conexao_handle_;
  conclusao fim_;
  std::int32_t versao_kanten_;
  void soltar_anexo() noexcept;

  kanten::message mensagem_;
  substituicao substituta_;
  bool anexo_pendente_ = false;
};

// Posts a send of `mensagem` on the connection's runner. A failed posting
// frees the operation (and the handle it held) and is returned; so is an
// operation that cannot be allocated.
velk::core::v6::expected<void> enviar(std::shared_ptr<kanten::stream> conexao, kanten::message mensagem, conclusao fim,
                                      substituicao substituta = nullptr);

}  // namespace tovra::network::event::sendmessage
