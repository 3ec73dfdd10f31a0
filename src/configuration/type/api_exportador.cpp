#include "configuration/type/api_exportador.h"

#include "configuration/leitores.h"
#include "velk/configuration/parser/error.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace perr = velk::configuration::v5::parser::error;

core::expected<api_url> api_url::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::xml_exporter_api_url, {1});
  if (!lido) return lido.get_error();
  auto url = obter_texto(caminho_raiz, "url", lido.value().documento.get_value());
  if (!url) return url.get_error();
  const std::string& texto = url.value();
  if (!(texto.starts_with("https://") || texto.starts_with("http://")) || texto.ends_with("/")) {
    return perr::make_invalid_value(caminho_membro(caminho_raiz, "url"), perr::invalid_value::bad_text);
  }
  api_url registro;
  registro.url_ = texto;
  return registro;
}

core::expected<api_authorization> api_authorization::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::xml_exporter_api_authorization, {1});
  if (!lido) return lido.get_error();
  auto valor = obter_texto(caminho_raiz, "authorization", lido.value().documento.get_value());
  if (!valor) return valor.get_error();
  // A header value cannot carry line breaks.
  if (valor.value().find_first_of("\r\n") != std::string::npos) {
    return perr::make_invalid_value(caminho_membro(caminho_raiz, "authorization"), perr::invalid_value::bad_text);
  }
  api_authorization registro;
  registro.authorization_ = valor.value();
  return registro;
}

}  // namespace tovra::configuration::type
