#include "kanten/detail/message_serializer.h"

#include <vector>

#include "kanten/header.h"

namespace tovra::network::event::sendmessage {

std::string error::message() const {
  switch (codigo_) {
    case cabecalho_invalido:
      return "Não foi possível criar um 'header' válido para a mensagem de resposta";
    case dados_invalidos:
      return "Não foi possível criar os dados de resposta (serializer)";
    case mensagem_muito_grande:
      return "A mensagem de resposta é muito grande";
    case erro_escrita_cabecalho:
      return "Ocorreu um erro ao escrever o header na resposta";
    case erro_escrita_dados:
      return "Ocorreu um eorro ao escrever os dados na resposta";
  }
  return "unknown code for 'tovra::network::event::sendmessage::error': " + std::to_string(codigo_);
}

}  // namespace tovra::network::event::sendmessage

namespace tovra::network::kanten::detail {

namespace {

using sendmessage_error = network::event::sendmessage::error;

velk::core::v6::error falha(std::int32_t codigo) { return sendmessage_error(codigo); }

// A body under construction; `valido` turns false when a value cannot be encoded.
struct corpo {
  std::vector<std::uint8_t> bytes;
  bool valido = true;

  void u32(std::uint64_t v) {
    if (v > 0xFFFFFFFFu) {
      valido = false;
      return;
    }
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    bytes.insert(bytes.end(), b, b + 4);
  }
  void texto(const std::string& s) {
    u32(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
};

}  // namespace

velk::core::v6::expected<void> message_serializer::write_packet(stream::buffer& saida, std::uint16_t tipo,
                                                                const std::uint8_t* dados, std::size_t m) {
  if (m > 0xFFFFFFF9u) return falha(sendmessage_error::mensagem_muito_grande);
  std::uint8_t cabecalhos[2 * header::tamanho_codificado];
  header{static_cast<std::uint32_t>(m + header::tamanho_codificado), header::pacote_dados}.escrever(cabecalhos);
  header{static_cast<std::uint32_t>(m), tipo}.escrever(cabecalhos + header::tamanho_codificado);
  saida.acrescentar_saida(cabecalhos, sizeof cabecalhos);
  saida.acrescentar_saida(dados, m);
  return {};
}

velk::core::v6::expected<void> message_serializer::write_response_lista_erros(stream::buffer& saida, std::int32_t,
                                                                              const response::lista_erros& registro) {
  corpo c;
  c.texto(registro.texto);
  c.u32(registro.erros.size());
  for (const auto& e : registro.erros) {
    c.texto(e.mensagem);
    c.u32(e.argumentos.size());
    for (const auto& [nome, valor] : e.argumentos) {
      c.texto(nome);
      c.texto(valor);
    }
  }
  if (!c.valido) return falha(sendmessage_error::dados_invalidos);
  return write_packet(saida, 87, c.bytes.data(), c.bytes.size());
}

velk::core::v6::expected<void> message_serializer::write_message(std::size_t indice, stream::buffer& saida,
                                                                 std::int32_t versao_kanten, const message& mensagem) {
  if (indice != mensagem.index()) return falha(sendmessage_error::dados_invalidos);
  switch (indice) {
    case 84:
      return write_response_lista_erros(saida, versao_kanten, std::get<84>(mensagem.base()));
  }
  // No writer for this alternative.
  return falha(sendmessage_error::dados_invalidos);
}

}  // namespace tovra::network::kanten::detail
