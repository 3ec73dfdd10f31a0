#ifndef TOVRA_KANTEN_DETAIL_MESSAGE_DESERIALIZER_H_
#define TOVRA_KANTEN_DETAIL_MESSAGE_DESERIALIZER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kanten/message.h"
#include "velk/core/expected.h"

namespace tovra::network::kanten::detail {

// Forward-only reader of one message body with a sticky state: once a read
// fails, every later read does nothing.
class message_deserializer {
 public:
  enum estado_leitura : std::int32_t { ok = 0, short_read = 1, invalid_value = 2 };

  message_deserializer(const std::uint8_t* corpo, std::size_t tamanho, std::int32_t versao_kanten) noexcept
      : corpo_(corpo), tamanho_(tamanho), versao_kanten_(versao_kanten) {}

  std::int32_t get_versao_kanten() const noexcept { return versao_kanten_; }
  std::int32_t get_estado() const noexcept { return estado_; }
  void set_estado(std::int32_t estado) noexcept { estado_ = estado; }
  std::size_t get_posicao() const noexcept { return posicao_; }
  std::size_t get_restante() const noexcept { return tamanho_ - posicao_; }

  void read_u8(std::uint8_t& destino) noexcept;
  void read_u16(std::uint16_t& destino) noexcept;
  void read_u32(std::uint32_t& destino) noexcept;
  // u32 byte count, then the bytes; a count of 2^31 or more is invalid.
  void read_string(std::string& destino);

  // The whole body of a message of type `tipo` into `destino`; type 7 is read
  // here, every other type by `read_request`.
  static velk::core::v6::expected<void> read_body(std::uint16_t tipo, const std::uint8_t* corpo, std::size_t tamanho,
                                                  std::int32_t versao_kanten, std::optional<message>& destino);
  // Every type but 7: the record reader of the type's alternative.
  static velk::core::v6::expected<void> read_request(std::uint16_t tipo, std::optional<message>& destino,
                                                     message_deserializer& leitor);

 private:
  bool tomar(std::size_t n) noexcept;

  const std::uint8_t* corpo_;
  std::size_t tamanho_;
  std::size_t posicao_ = 0;
  std::uint64_t contagem_ = 0;
  std::int32_t versao_kanten_;
  std::int32_t estado_ = ok;
};

}  // namespace tovra::network::kanten::detail

#endif  // TOVRA_KANTEN_DETAIL_MESSAGE_DESERIALIZER_H_
