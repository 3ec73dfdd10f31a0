#pragma once

#include <string>
#include <string_view>

#include "velk/xml/element.h"

namespace velk::xml::v6::detail {

// Appends t with the characters that `troca` names replaced, copying the
// runs between them whole.
template <class Troca>
inline void escapar(std::string_view t, std::string& saida, Troca troca) {
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char* r = troca(t[i]);
    if (r == nullptr) continue;
    saida.append(t.data() + inicio, i - inicio);
    saida += r;
    inicio = i + 1;
  }
  saida.append(t.data() + inicio, t.size() - inicio);
}

// Writes the element as XML text: no indentation, empty elements as <a/>.
void escrever(const element& e, std::string& saida);

}  // namespace velk::xml::v6::detail
