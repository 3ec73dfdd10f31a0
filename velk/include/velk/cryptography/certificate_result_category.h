#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace velk::cryptography::v6 {

// Certificates, keys and signatures: 1 the PKCS#12 data cannot be read,
// 2 the password is wrong, 3 the container lacks its certificate or key,
// 4 a certificate cannot be encoded, 5 signing failed, 6 an encoded value
// cannot be decoded. "motivo" carries OpenSSL's description when there is one.
class certificate_result_category final : public velk::core::v6::result::category {
 public:
  static const certificate_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;

  template <int N>
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<certificate_result_category, N>) const {}
  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<certificate_result_category, N>,
              std::string_view motivo) const {
    item.set_argument("motivo", motivo);
  }

 private:
  certificate_result_category() = default;
};

}  // namespace velk::cryptography::v6
