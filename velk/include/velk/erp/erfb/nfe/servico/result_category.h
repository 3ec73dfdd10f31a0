#pragma once

#include "velk/core/result.h"

namespace velk::erp::v10::erfb::nfe {

// The tax-authority web-service calls: 1 the exchange failed (connection,
// TLS, proxy, reset), 2 the answer could not be processed (HTTP error, SOAP
// fault, XML that does not parse or is not the expected answer), 3 the
// answer did not come within the time-out, 4 the certificate or the CA
// bundle cannot be used, 5 the web server does not implement the service,
// 6 the connection failed before any byte of the request was written
// (refused, dropped, reset, timed out, the TLS handshake), so the authority
// heard nothing. Items carry "motivo" and, where known, "http_status" and
// "url".
class servico_result_category final : public velk::core::v6::result::category {
 public:
  static const servico_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;

  template <int N>
  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<servico_result_category, N>) const {}
  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<servico_result_category, N>,
              std::string_view motivo) const {
    item.set_argument("motivo", motivo);
  }
};

}  // namespace velk::erp::v10::erfb::nfe
