#include "configuration/tipo_servico.h"

namespace tovra::configuration {

namespace {

constexpr std::string_view textos[] = {
    "autorizacao",  "cancelamento", "consulta",         "consulta_recibo", "carta_correcao",
    "inutilizacao", "insucesso",    "ator_interessado", "evento_ibs_cbs",
};

bool valido(tipo_servico value) {
  const auto v = static_cast<std::int32_t>(value);
  return v >= 0 && v < static_cast<std::int32_t>(std::size(textos));
}

}  // namespace

std::string_view texto(tipo_servico value) { return valido(value) ? textos[static_cast<std::size_t>(value)] : ""; }

int to_chars(char* buffer, std::size_t& size, tipo_servico value) {
  if (!valido(value)) return 3;
  return velk::core::v6::copy_chars(buffer, size, texto(value));
}

int from_chars(tipo_servico& value, std::string_view text) {
  for (std::size_t i = 0; i < std::size(textos); ++i) {
    if (textos[i] == text) {
      value = static_cast<tipo_servico>(i);
      return 0;
    }
  }
  return 3;
}

int from_chars(tipo_servico& value, const char* text, std::ptrdiff_t length) {
  if (text == nullptr || length < 0) return 3;
  return from_chars(value, std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace tovra::configuration
