#pragma once

#include <string>

#include "velk/core/byte_array.h"

namespace tovra::test::certificates {

// A company certificate made at test time: an RSA-2048 key, a certificate
// signed by a throw-away CA, packed into PKCS#12.
struct options {
  std::string cnpj = "11222333000181";  // subjectAltName otherName 2.16.76.1.3.3; empty for none
  std::string password = "1234";
  bool legacy = true;  // RC2 for the certificate and 3DES for the key, as many A1 files are
  long not_before_seconds = -86400;     // from now
  long not_after_seconds = 365 * 86400;  // from now
  bool with_chain = true;
  std::string common_name = "EMPRESA TESTE LTDA:11222333000181";
};

struct certificate {
  velk::core::v6::byte_array pkcs12;
  std::string certificate_pem;
  std::string ca_pem;
};

certificate make(const options& opts = {});

}  // namespace tovra::test::certificates
