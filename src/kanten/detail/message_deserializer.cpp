#include "kanten/detail/message_deserializer.h"

#include <array>
#include <utility>

#include "kanten/erros.h"
#include "velk/erp/cnpj.h"

namespace tovra::network::kanten::detail {

namespace {

using leitor_registro = void (*)(message_deserializer&, std::optional<message>&);

// Alternatives whose records have no fields yet read nothing.
template <std::size_t I>
void ler_sem_campos(message_deserializer&, std::optional<message>& destino) {
  destino.emplace(std::in_place_index<I>);
}

template <std::size_t... I>
constexpr std::array<leitor_registro, sizeof...(I)> montar_leitores(std::index_sequence<I...>) {
  return {&ler_sem_campos<I>...};
}

constexpr auto leitores = montar_leitores(std::make_index_sequence<quantidade_alternativas>());

velk::core::v6::error erro_deserializacao(std::uint16_t tipo, std::int32_t versao) {
  return message_storage_error(deserialization{tipo, versao});
}

}  // namespace

bool message_deserializer::tomar(std::size_t n) noexcept {
  contagem_ += n;
  if (estado_ != ok) return false;
  if (tamanho_ - posicao_ < n) {
    estado_ = short_read;
    return false;
  }
  return true;
}

void message_deserializer::read_u8(std::uint8_t& destino) noexcept {
  if (!tomar(1)) return;
  destino = corpo_[posicao_++];
}

void message_deserializer::read_u16(std::uint16_t& destino) noexcept {
  if (!tomar(2)) return;
  destino = static_cast<std::uint16_t>((corpo_[posicao_] << 8) | corpo_[posicao_ + 1]);
  posicao_ += 2;
}

void message_deserializer::read_u32(std::uint32_t& destino) noexcept {
  if (!tomar(4)) return;
  const auto* p = corpo_ + posicao_;
  destino = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  posicao_ += 4;
}

void message_deserializer::read_string(std::string& destino) {
  std::uint32_t n = 0;
  read_u32(n);
  if (estado_ != ok) return;
  if (n >= 0x80000000u) {
    estado_ = invalid_value;
    return;
  }
  if (!tomar(n)) return;
  destino.assign(reinterpret_cast<const char*>(corpo_ + posicao_), n);
  posicao_ += n;
}

velk::core::v6::expected<void> message_deserializer::read_body(std::uint16_t tipo, const std::uint8_t* corpo,
                                                               std::size_t tamanho, std::int32_t versao_kanten,
                                                               std::optional<message>& destino) {
  message_deserializer leitor(corpo, tamanho, versao_kanten);
  if (tipo != 7) return read_request(tipo, destino, leitor);

  request::alterar_configuracoes_gerais registro;
  std::string cnpj;
  std::uint8_t versao_documento = 0;
  std::uint16_t fuso = 0;
  leitor.read_string(cnpj);
  leitor.read_u8(versao_documento);
  leitor.read_u16(fuso);
  if (leitor.get_estado() == ok) {
    if (versao_documento == 1 || versao_documento == 2) {
      registro.versao_documento = versao_documento - 1;
    } else {
      leitor.set_estado(invalid_value);
    }
  }
  auto convertido = velk::erp::v10::cnpj::from_string(cnpj);
  if (!convertido) {
    leitor.set_estado(invalid_value);
  } else {
    registro.cnpj = convertido.value();
  }
  registro.fuso = static_cast<std::int16_t>(fuso);
  if (leitor.get_estado() != ok) return erro_deserializacao(7, versao_kanten);
  destino.emplace(std::in_place_index<0>, std::move(registro));
  return {};
}

velk::core::v6::expected<void> message_deserializer::read_request(std::uint16_t tipo, std::optional<message>& destino,
                                                                  message_deserializer& leitor) {
  const auto alternativa = alternativa_do_tipo(tipo);
  if (!alternativa || tipo == 7) return velk::core::v6::error(message_storage_error(invalid_id{tipo}));
  destino.reset();
  leitores[*alternativa](leitor, destino);
  if (leitor.get_estado() != ok) {
    destino.reset();
    return erro_deserializacao(tipo, leitor.get_versao_kanten());
  }
  return {};
}

}  // namespace tovra::network::kanten::detail
