#pragma once

#include <memory>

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

}  // namespace tovra::app::kanten::processo::detail
