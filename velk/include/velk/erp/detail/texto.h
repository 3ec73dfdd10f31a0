#pragma once

#include <cstddef>
#include <string_view>

namespace velk::erp::v10::detail {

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
