#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/result.h"

typedef struct x509_st X509;

namespace velk::cryptography::v6 {

enum class encoding { pem, der };
enum class digest_algorithm;

// An object identifier in dotted form, "2.16.76.1.3.3".
struct oid {
  std::string value;
};

// An X.509 certificate, shared and immutable between copies.
class x509_certificate {
 public:
  x509_certificate() = default;
  // Takes a reference of its own on the OpenSSL certificate.
  explicit x509_certificate(X509* cert);
  // Reads a DER certificate; code 6 of certificate_result_category when the
  // bytes are not one.
  static x509_certificate from_der(const velk::core::v6::byte_array& der, velk::core::v6::result::stack& stack);

  bool is_empty() const { return !cert_; }
  velk::core::v6::datetime get_not_before() const;
  velk::core::v6::datetime get_not_after() const;
  // The first value of the OID among the subject's attributes, else among the
  // subjectAltName otherName entries (ICP-Brasil puts the holder's CNPJ,
  // 2.16.76.1.3.3, there); empty when absent.
  std::string find_first_oid(const oid& id) const;
  std::string get_subject() const;
  velk::core::v6::byte_array to_byte_array(encoding enc, velk::core::v6::result::stack& stack) const;
  // Whether `signature` is the RSA PKCS#1 v1.5 signature of the data with
  // the key this certificate holds.
  bool verify(std::string_view data, const velk::core::v6::byte_array& signature, digest_algorithm algorithm) const;

  X509* get_native() const { return cert_.get(); }

 private:
  std::shared_ptr<X509> cert_;
};

}  // namespace velk::cryptography::v6
