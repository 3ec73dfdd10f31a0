#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace velk::erp::v10::detail {

// Writes a fixed text under the converter protocol: 0 written, 1 buffer too
// small (size set to the size needed), 2 no buffer to write into.
inline int escrever_texto(char* buffer, std::size_t& size, std::string_view texto) {
  if (size < texto.size()) {
    size = texto.size();
    return 1;
  }
  if (buffer == nullptr && !texto.empty()) return 2;
  if (!texto.empty()) std::memcpy(buffer, texto.data(), texto.size());
  size = texto.size();
  return 0;
}

// Checks the arguments of a value converter; 0 when the text can be read.
inline int verificar_texto(const char* text, std::ptrdiff_t length) {
  if (length < 0) return 2;
  if (text == nullptr && length > 0) return 2;
  return 0;
}

inline bool somente_digitos(std::string_view texto) {
  for (char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace velk::erp::v10::detail
