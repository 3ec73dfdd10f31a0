#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/xml/element.h"

namespace velk::xml::v6::detail {

// The length of the character of XML 1.0 that starts at t[i], in UTF-8, or 0
// when none does.
inline std::size_t caractere_valido(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > t.size()) return 0;
  std::uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(t[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
      cp == 0xFFFE || cp == 0xFFFF)
    return 0;
  return n;
}

// The bytes a scan of text must stop at: those `troca` replaces and, when
// the text is also checked, every byte outside printable ASCII.
template <class Troca>
constexpr std::array<bool, 256> tabela_de_atencao(bool verificando) {
  std::array<bool, 256> a{};
  for (int c = 0; c < 256; ++c)
    a[static_cast<std::size_t>(c)] =
        (verificando && (c < 0x20 || c >= 0x80)) || Troca{}(static_cast<char>(c)) != nullptr;
  return a;
}

// Appends t with the characters that `troca` names replaced, copying the
// runs between them whole.
template <class Troca>
inline void escapar(std::string_view t, std::string& saida, Troca troca) {
  static constexpr auto atencao = tabela_de_atencao<Troca>(false);
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!atencao[static_cast<unsigned char>(t[i])]) continue;
    saida.append(t.data() + inicio, i - inicio);
    saida += troca(t[i]);
    inicio = i + 1;
  }
  saida.append(t.data() + inicio, t.size() - inicio);
}

// Writes the element as XML text: no indentation, empty elements as <a/>.
// Returns the first element (itself or below) with a text or attribute value
// that is not valid XML text, written as it is, or nullptr.
const element* escrever(const element& e, std::string& saida);
// The same, without the element's own declaration of the default namespace.
const element* escrever_dentro(const element& e, std::string& saida);

}  // namespace velk::xml::v6::detail
