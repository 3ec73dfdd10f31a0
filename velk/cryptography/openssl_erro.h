#pragma once

#include <openssl/err.h>

#include <string>

namespace velk::cryptography::v6::detail {

// The oldest queued OpenSSL error as text; empties the thread's queue.
inline std::string erro_openssl() {
  unsigned long e = ERR_get_error();
  std::string texto;
  if (e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    texto = buf;
  }
  ERR_clear_error();
  return texto;
}

}  // namespace velk::cryptography::v6::detail
