#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/core/converter.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Emission type of a document (tpEmis); the text form is the enumerator name.
enum class tipo_emissao : std::uint8_t {
  normal,                // 1
  contingencia_fs_ia,    // 2
  contingencia_scan,     // 3
  contingencia_dpec,     // 4
  contingencia_fs_da,    // 5
  contingencia_svc_an,   // 6
  contingencia_svc_rs,   // 7
  contingencia_offline,  // 9
};

template <>
struct codigos_nfe<tipo_emissao> {
  using tipo = tipo_emissao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::normal, "1"},
      {tipo::contingencia_fs_ia, "2"},
      {tipo::contingencia_scan, "3"},
      {tipo::contingencia_dpec, "4"},
      {tipo::contingencia_fs_da, "5"},
      {tipo::contingencia_svc_an, "6"},
      {tipo::contingencia_svc_rs, "7"},
      {tipo::contingencia_offline, "9"},
  };
};

}  // namespace velk::erp::v10::fiscal

// Writes the enumerator name: "normal", "contingencia_fs_ia", ..., "contingencia_offline".
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::fiscal::tipo_emissao> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::fiscal::tipo_emissao& value);
};

// Reads the enumerator name.
template <>
struct velk::core::v6::value_converter<velk::erp::v10::fiscal::tipo_emissao> {
  static int make_value(velk::erp::v10::fiscal::tipo_emissao& value, const char* text, std::ptrdiff_t length);
};
