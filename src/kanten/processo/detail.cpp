#include "kanten/processo/detail.h"

#include "kanten/connection.h"
#include "kanten/event/sendmessage.h"

namespace tovra::app::kanten::processo::detail {

namespace nk = network::kanten;

velk::core::v6::expected<void> enviar_lista_erros(nk::stream&, const nk::response::lista_erros& lista,
                                                  std::shared_ptr<nk::stream>&& handle) {
  return network::event::sendmessage::enviar(std::move(handle), nk::message(std::in_place_index<84>, lista),
                                             &connection::concluir_envio);
}

velk::core::v6::expected<void> enviar_lista_erros_copia(nk::stream&, const nk::response::lista_erros& lista,
                                                        const std::shared_ptr<nk::stream>& handle) {
  return network::event::sendmessage::enviar(handle, nk::message(std::in_place_index<84>, lista),
                                             &connection::concluir_envio);
}

}  // namespace tovra::app::kanten::processo::detail
