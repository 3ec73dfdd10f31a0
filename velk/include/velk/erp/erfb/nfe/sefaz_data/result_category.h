#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace velk::erp::v10::erfb::nfe {

namespace detail {

template <class Self>
class categoria : public velk::core::v6::result::category {
 public:
  template <int N>
  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<Self, N>) const {}
  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<Self, N>,
              std::string_view motivo) const {
    item.set_argument("motivo", motivo);
  }
};

}  // namespace detail

// The tax authority's documents: 1 the XML is not the expected document
// ("motivo" names the element or value at fault), 2 layout version not
// supported, 3 the access key is invalid or disagrees with the document,
// 4 signing failed, 5 the batch has no document, 6 the batch is full,
// 7 the element is missing from the document, 8 the document is not signed,
// 9 a value does not fit the layout, 10 the signature does not verify or is
// not the layout's ("motivo" names the check that failed).
class sefaz_data_result_category final : public detail::categoria<sefaz_data_result_category> {
 public:
  static const sefaz_data_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// NFC-e QR code: 1 it cannot be generated, 2 the CSC is invalid, 3 the id
// token is invalid, 4 the QR-code version is not available for the
// document, 5 the document is not an NFC-e, 6 the settings have no address.
class processo_gerar_qrcode_result_category final : public detail::categoria<processo_gerar_qrcode_result_category> {
 public:
  static const processo_gerar_qrcode_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

}  // namespace velk::erp::v10::erfb::nfe
