#include <utility>

#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/erros.h"

namespace tovra::network::kanten::detail {

namespace {

constexpr std::uint16_t tipo_configuracoes_gerais = 7;

velk::core::v6::error erro_id(std::uint16_t tipo) { return message_storage_error(invalid_id{tipo}); }

// The alternative's record from the reader; empty and an error when the body
// does not read.
velk::core::v6::expected<void> ler_alternativa(std::uint16_t tipo, std::size_t alternativa,
                                               std::optional<message>& destino, message_deserializer& leitor) {
  destino.reset();
  message lido;
  if (!ler_corpo(alternativa, leitor, lido) || !leitor.ok()) {
    return velk::core::v6::error(message_storage_error(deserialization{tipo, leitor.versao_kanten()}));
  }
  destino.emplace(std::move(lido));
  return {};
}

}  // namespace

velk::core::v6::expected<void> message_deserializer::read_body(std::uint16_t tipo, const std::uint8_t* corpo,
                                                               std::size_t tamanho, std::int32_t versao_kanten,
                                                               std::optional<message>& destino) {
  message_deserializer leitor(velk::io::v6::const_buffer(corpo, tamanho), versao_kanten);
  if (tipo != tipo_configuracoes_gerais) return read_request(tipo, destino, leitor);
  return ler_alternativa(tipo, 0, destino, leitor);
}

velk::core::v6::expected<void> message_deserializer::read_request(std::uint16_t tipo, std::optional<message>& destino,
                                                                  message_deserializer& leitor) {
  const auto alternativa = alternativa_do_tipo(tipo);
  if (!alternativa || tipo == tipo_configuracoes_gerais) {
    destino.reset();
    return erro_id(tipo);
  }
  return ler_alternativa(tipo, *alternativa, destino, leitor);
}

}  // namespace tovra::network::kanten::detail
