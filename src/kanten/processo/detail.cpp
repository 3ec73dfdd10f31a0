#include "kanten/processo/detail.h"

#include "kanten/connection.h"
#include "kanten/event/sendmessage.h"

namespace tovra::app::kanten::processo::detail {

namespace nk = network::kanten;

std::uint64_t& respostas_postadas() noexcept {
  thread_local std::uint64_t contagem = 0;
  return contagem;
}

network::event::sendmessage::substituicao& substituicao_corrente() noexcept {
  thread_local network::event::sendmessage::substituicao atual = nullptr;
  return atual;
}

std::chrono::milliseconds& atraso_corrente() noexcept {
  thread_local std::chrono::milliseconds atraso{0};
  return atraso;
}

velk::core::v6::expected<void> enviar_lista_erros(nk::stream&, const nk::response::lista_erros& lista,
                                                  std::shared_ptr<nk::stream>&& handle) {
  ++respostas_postadas();
  return network::event::sendmessage::enviar(std::move(handle), nk::message(std::in_place_index<84>, lista),
                                             &connection::concluir_envio, substituicao_corrente());
}

velk::core::v6::expected<void> enviar_lista_erros_copia(nk::stream&, const nk::response::lista_erros& lista,
                                                        const std::shared_ptr<nk::stream>& handle) {
  ++respostas_postadas();
  return network::event::sendmessage::enviar(handle, nk::message(std::in_place_index<84>, lista),
                                             &connection::concluir_envio, substituicao_corrente());
}

}  // namespace tovra::app::kanten::processo::detail
