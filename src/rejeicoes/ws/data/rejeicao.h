#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/optional.h"

namespace tovra::rejeicoes_app::ws::data {

// A rejection as the remote rejection service keeps it. Every field is text.
struct rejeicao {
  std::string id;
  std::string codigo_uf;
  std::string cnpj;
  std::string serie;
  std::string motivo;
  std::string modelo;
  std::string numero;
  std::string versao_layout;
  std::string codigo_status;
  std::string data_rejeicao;
  velk::core::v6::optional<std::string> application_info;

  // Copies state, CNPJ, model, series and number out of a 44-character access
  // key. False, and nothing changed, for any other length.
  bool preencher_chave(std::string_view chave);

  bool operator==(const rejeicao&) const = default;
};

// The record's JSON text, one line, every value a string of at most 255
// escaped bytes.
velk::core::v6::byte_array converter_json(const rejeicao& r);

// Escapes UTF-8 text into plain-ASCII JSON string content. Quotes and
// apostrophes are dropped, invalid sequences become \uFFFD, and with a limit
// other than 0 the output stops before the first unit that would cross it.
velk::core::v6::byte_array escapar_string(const char* text, std::size_t length, std::size_t limite);

}  // namespace tovra::rejeicoes_app::ws::data
