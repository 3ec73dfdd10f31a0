#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "velk/core/byte_array.h"
#include "velk/core/result.h"
#include "velk/cryptography/x509_certificate.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace velk::cryptography::v6 {

enum class digest_algorithm { sha1, sha256 };

// An opened PKCS#12 container: the holder's certificate and private key and
// the chain certificates. Copies share the same immutable contents.
class pkcs12 {
 public:
  pkcs12() = default;

  // Opens the container. A wrong password gives certificate_result_category
  // code 2; unreadable data code 1; a container without certificate or key
  // code 3. Containers protected with RC2 or 3DES open as well.
  static pkcs12 from_byte_array(const velk::core::v6::byte_array& bytes, std::string_view password,
                                velk::core::v6::result::stack& stack);

  bool is_empty() const { return !key_; }
  const x509_certificate& get_certificate() const { return certificate_; }
  const std::vector<x509_certificate>& get_ca() const { return ca_; }

  // RSA PKCS#1 v1.5 signature of the data with the holder's key.
  velk::core::v6::byte_array sign(std::string_view data, digest_algorithm algorithm,
                                  velk::core::v6::result::stack& stack) const;

  EVP_PKEY* get_native_key() const { return key_.get(); }
  // The same for every copy of one opened container and never for another
  // one while any copy or this handle lives: what is made for a container
  // (its TLS connections) is kept under it and let go once it is gone.
  std::weak_ptr<const void> get_identity() const { return key_; }

 private:
  std::shared_ptr<EVP_PKEY> key_;
  x509_certificate certificate_;
  std::vector<x509_certificate> ca_;
};

}  // namespace velk::cryptography::v6
