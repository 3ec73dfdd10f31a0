#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velk/core/converter.h"

namespace tovra::configuration {

// The tax authority's services as "uf.json" names them; also the argument
// of every web-service registry lookup.
enum class tipo_servico : std::int32_t {
  autorizacao = 0,
  cancelamento = 1,
  consulta = 2,
  consulta_recibo = 3,
  carta_correcao = 4,
  inutilizacao = 5,
  insucesso = 6,
  ator_interessado = 7,
  evento_ibs_cbs = 8,
};

// Converter pattern: 0 written, 1 buffer shorter than the text (size = the
// text's length), 3 a value above 8.
int to_chars(char* buffer, std::size_t& size, tipo_servico value);

// 0 when the text equals one of the nine texts exactly, 3 otherwise.
int from_chars(tipo_servico& value, const char* text, std::ptrdiff_t length);
int from_chars(tipo_servico& value, std::string_view text);

// The service's text, or the empty text for a value outside the table.
std::string_view texto(tipo_servico value);

}  // namespace tovra::configuration

template <>
struct velk::core::v6::chars_converter<tovra::configuration::tipo_servico> {
  static int make_chars(char* buffer, std::size_t& size, const tovra::configuration::tipo_servico& value) {
    return tovra::configuration::to_chars(buffer, size, value);
  }
};

template <>
struct velk::core::v6::value_converter<tovra::configuration::tipo_servico> {
  static int make_value(tovra::configuration::tipo_servico& value, const char* text, std::ptrdiff_t length) {
    return tovra::configuration::from_chars(value, text, length);
  }
};
