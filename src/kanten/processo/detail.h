#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "kanten/event/sendmessage.h"
#include "kanten/response.h"
#include "kanten/stream.h"
#include "velk/core/expected.h"

namespace tovra::app::kanten::processo::detail {

// Posts the error list as the answer; the handle moves into the send, so the
// caller's handle is empty afterwards.
velk::core::v6::expected<void> enviar_lista_erros(network::kanten::stream& conexao,
                                                  const network::kanten::response::lista_erros& lista,
                                                  std::shared_ptr<network::kanten::stream>&& handle);

// The same, keeping the caller's handle.
velk::core::v6::expected<void> enviar_lista_erros_copia(network::kanten::stream& conexao,
                                                        const network::kanten::response::lista_erros& lista,
                                                        const std::shared_ptr<network::kanten::stream>& handle);

// The answers this thread has handed to the runner so far; a process that
// fails tells by it whether its answer is already on the way.
std::uint64_t& respostas_postadas() noexcept;

// The answer this thread's sends write when their own message cannot be
// written; set by the process frame for the process it runs.
network::event::sendmessage::substituicao& substituicao_corrente() noexcept;

// How long the answers this thread posts are held before they go to the
// send; none while zero. Set by `recusa_da_porta` (frame.h).
std::chrono::milliseconds& atraso_corrente() noexcept;

}  // namespace tovra::app::kanten::processo::detail
