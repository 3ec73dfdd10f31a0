#pragma once

#include <cstdint>
#include <memory>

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

// Writes one message into the connection's output and the output to the
// socket, without time-out, then calls the completion it was given.
class operacao_envio : public operacao_conexao {
 public:
  operacao_envio(std::shared_ptr<kanten::stream> conexao, conclusao fim, kanten::message mensagem);

 protected:
  velk::core::v6::expected<velk::io::v6::context::monitor::proceeding::state> process() override;
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override;

 private:
  std::shared_ptr<kanten::stream> conexao_handle_;
  conclusao fim_;
  std::int32_t versao_kanten_;
  kanten::message mensagem_;
};

// Posts a send of `mensagem` on the connection's runner. A failed posting
// frees the operation (and the handle it held) and is returned.
velk::core::v6::expected<void> enviar(std::shared_ptr<kanten::stream> conexao, kanten::message mensagem, conclusao fim);

}  // namespace tovra::network::event::sendmessage
