#include "velk/erp/fiscal/tipo_emissao.h"

#include <iterator>
#include <string_view>

#include "velk/erp/detail/texto.h"

namespace {

using velk::erp::v10::fiscal::tipo_emissao;

// Names in enumerator order.
constexpr std::string_view nomes[] = {
    "normal",
    "contingencia_fs_ia",
    "contingencia_scan",
    "contingencia_dpec",
    "contingencia_fs_da",
    "contingencia_svc_an",
    "contingencia_svc_rs",
    "contingencia_offline",
};

}  // namespace

int velk::core::v6::chars_converter<tipo_emissao>::make_chars(char* buffer, std::size_t& size,
                                                              const tipo_emissao& value) {
  const auto indice = static_cast<std::size_t>(value);
  if (indice >= std::size(nomes)) return converter_invalid_value;
  return velk::core::v6::copy_chars(buffer, size, nomes[indice]);
}

int velk::core::v6::value_converter<tipo_emissao>::make_value(tipo_emissao& value, const char* text,
                                                              std::ptrdiff_t length) {
  if (const int r = velk::erp::v10::detail::verificar_texto(text, length); r != 0) return r;
  const std::string_view texto(text == nullptr ? "" : text, static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < std::size(nomes); ++i) {
    if (nomes[i] == texto) {
      value = static_cast<tipo_emissao>(i);
      return converter_ok;
    }
  }
  return converter_invalid_value;
}
