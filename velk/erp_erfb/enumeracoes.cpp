#include <string_view>

#include "velk/erp/detail/texto.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"

namespace erp = velk::erp::v10;
namespace erfb = velk::erp::v10::erfb;

namespace {

// Texts of an enumeration whose values run from 0 upwards.
template <class E, std::size_t N>
int escrever(const std::string_view (&textos)[N], char* buffer, std::size_t& size, E value) {
  auto i = static_cast<std::int64_t>(value);
  if (i < 0 || i >= static_cast<std::int64_t>(N)) return 3;
  return velk::core::v6::copy_chars(buffer, size, textos[i]);
}

template <class E, std::size_t N>
int ler(const std::string_view (&textos)[N], E& value, const char* text, std::ptrdiff_t length) {
  if (int r = erp::detail::verificar_texto(text, length)) return r;
  std::string_view texto(text, static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < N; ++i)
    if (textos[i] == texto) {
      value = static_cast<E>(i);
      return 0;
    }
  return 3;
}

constexpr std::string_view textos_modelo[] = {"NFe", "NFCe"};
constexpr std::string_view codigos_modelo[] = {"55", "65"};
constexpr std::string_view textos_ambiente[] = {"homologacao", "producao"};
constexpr std::string_view textos_versao[] = {"3.10", "4.00"};
constexpr std::string_view textos_versao_qrcode[] = {"100", "200", "300"};
constexpr std::string_view textos_servidor[] = {"proprio", "svc_rs", "svc_an", "ambiente_nacional"};

}  // namespace

namespace velk::erp::v10::erfb {

std::uint16_t get_codigo_modelo(modelo m) {
  switch (m) {
    case modelo::nfe:
      return 55;
    case modelo::nfce:
      return 65;
  }
  return 0;
}

bool from_codigo_modelo(std::uint16_t codigo, modelo& m) {
  if (codigo == 55)
    m = modelo::nfe;
  else if (codigo == 65)
    m = modelo::nfce;
  else
    return false;
  return true;
}

int get_codigo_ambiente(ambiente a) {
  switch (a) {
    case ambiente::producao:
      return 1;
    case ambiente::homologacao:
      return 2;
  }
  return 0;
}

bool from_codigo_ambiente(int codigo, ambiente& a) {
  if (codigo == 1)
    a = ambiente::producao;
  else if (codigo == 2)
    a = ambiente::homologacao;
  else
    return false;
  return true;
}

}  // namespace velk::erp::v10::erfb

int velk::core::v6::chars_converter<erfb::modelo>::make_chars(char* buffer, std::size_t& size,
                                                              const erfb::modelo& value) {
  return escrever(textos_modelo, buffer, size, value);
}

int velk::core::v6::value_converter<erfb::modelo>::make_value(erfb::modelo& value, const char* text,
                                                              std::ptrdiff_t length) {
  int r = ler(textos_modelo, value, text, length);
  return r == 3 ? ler(codigos_modelo, value, text, length) : r;
}

int velk::core::v6::chars_converter<erfb::ambiente>::make_chars(char* buffer, std::size_t& size,
                                                                const erfb::ambiente& value) {
  return escrever(textos_ambiente, buffer, size, value);
}

int velk::core::v6::value_converter<erfb::ambiente>::make_value(erfb::ambiente& value, const char* text,
                                                                std::ptrdiff_t length) {
  return ler(textos_ambiente, value, text, length);
}

int velk::core::v6::chars_converter<erfb::nfe::versao>::make_chars(char* buffer, std::size_t& size,
                                                                   const erfb::nfe::versao& value) {
  return escrever(textos_versao, buffer, size, value);
}

int velk::core::v6::value_converter<erfb::nfe::versao>::make_value(erfb::nfe::versao& value, const char* text,
                                                                   std::ptrdiff_t length) {
  return ler(textos_versao, value, text, length);
}

int velk::core::v6::chars_converter<erfb::nfe::versao_qrcode>::make_chars(char* buffer, std::size_t& size,
                                                                          const erfb::nfe::versao_qrcode& value) {
  return escrever(textos_versao_qrcode, buffer, size, value);
}

int velk::core::v6::value_converter<erfb::nfe::versao_qrcode>::make_value(erfb::nfe::versao_qrcode& value,
                                                                          const char* text, std::ptrdiff_t length) {
  return ler(textos_versao_qrcode, value, text, length);
}

int velk::core::v6::chars_converter<erfb::nfe::servidor_emissao>::make_chars(char* buffer, std::size_t& size,
                                                                             const erfb::nfe::servidor_emissao& value) {
  return escrever(textos_servidor, buffer, size, value);
}

int velk::core::v6::value_converter<erfb::nfe::servidor_emissao>::make_value(erfb::nfe::servidor_emissao& value,
                                                                             const char* text, std::ptrdiff_t length) {
  return ler(textos_servidor, value, text, length);
}
