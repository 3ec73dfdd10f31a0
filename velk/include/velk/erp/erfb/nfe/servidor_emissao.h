#pragma once

#include <cstdint>

#include "velk/core/converter.h"

namespace velk::erp::v10::erfb::nfe {

// Which authorizer receives a document.
enum class servidor_emissao : std::int32_t {
  proprio = 0,            // the state's own authorizer
  svc_rs = 1,             // SVC-RS contingency
  svc_an = 2,             // SVC-AN contingency
  ambiente_nacional = 3,  // the national environment
};

}  // namespace velk::erp::v10::erfb::nfe

// Writes "proprio", "svc_rs", "svc_an" or "ambiente_nacional".
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::erfb::nfe::servidor_emissao> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::erfb::nfe::servidor_emissao& value);
};

template <>
struct velk::core::v6::value_converter<velk::erp::v10::erfb::nfe::servidor_emissao> {
  static int make_value(velk::erp::v10::erfb::nfe::servidor_emissao& value, const char* text, std::ptrdiff_t length);
};
