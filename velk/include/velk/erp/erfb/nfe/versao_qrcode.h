#pragma once

#include <cstdint>

#include "velk/core/converter.h"

namespace velk::erp::v10::erfb::nfe {

// The version of the NFC-e QR code.
enum class versao_qrcode : std::int32_t {
  v1 = 0,
  v2 = 1,
  v3 = 2,
};

}  // namespace velk::erp::v10::erfb::nfe

// Writes "100", "200" or "300".
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::erfb::nfe::versao_qrcode> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::erfb::nfe::versao_qrcode& value);
};

// Reads "100", "200" or "300".
template <>
struct velk::core::v6::value_converter<velk::erp::v10::erfb::nfe::versao_qrcode> {
  static int make_value(velk::erp::v10::erfb::nfe::versao_qrcode& value, const char* text, std::ptrdiff_t length);
};
