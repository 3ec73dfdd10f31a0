#ifndef TOVRA_KANTEN_DETAIL_MESSAGE_SERIALIZER_H_
#define TOVRA_KANTEN_DETAIL_MESSAGE_SERIALIZER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "kanten/message.h"
#include "kanten/stream.h"
#include "velk/core/expected.h"

namespace tovra::network::event::sendmessage {

// Failures of writing a response into a connection's output.
class error {
 public:
  static constexpr std::int32_t cabecalho_invalido = 0;
  static constexpr std::int32_t dados_invalidos = 1;
  static constexpr std::int32_t mensagem_muito_grande = 2;
  static constexpr std::int32_t erro_escrita_cabecalho = 3;
  static constexpr std::int32_t erro_escrita_dados = 4;

  explicit error(std::int32_t codigo) : codigo_(codigo) {}
  std::int32_t get_codigo() const noexcept { return codigo_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
};

}  // namespace tovra::network::event::sendmessage

namespace tovra::network::kanten::detail {

// Writes messages into a connection's output, one nanaimo data packet each.
class message_serializer {
 public:
  // Writes alternative `indice` of `mensagem` with that alternative's writer.
  static velk::core::v6::expected<void> write_message(std::size_t indice, stream::buffer& saida,
                                                      std::int32_t versao_kanten, const message& mensagem);

  // Packet header (m + 6, type 3), message header (m, tipo) and the m body
  // bytes; nothing is appended when m + 6 does not fit in 32 bits.
  static velk::core::v6::expected<void> write_packet(stream::buffer& saida, std::uint16_t tipo,
                                                     const std::uint8_t* corpo, std::size_t m);

  static velk::core::v6::expected<void> write_response_lista_erros(stream::buffer& saida, std::int32_t versao_kanten,
                                                                   const response::lista_erros& registro);
};

}  // namespace tovra::network::kanten::detail

#endif  // TOVRA_KANTEN_DETAIL_MESSAGE_SERIALIZER_H_
