#pragma once

#include <openssl/evp.h>

#include <cstddef>

#include "support/certificates.h"
#include "velk/cryptography/pkcs12.h"

// The anchor of the signing benchmarks: one raw RSA-2048 SHA-1 signature
// with a company key of the test authority, as OpenSSL makes it.
namespace tovra::bench {

inline const velk::cryptography::v6::pkcs12& certificado() {
  static const velk::cryptography::v6::pkcs12 p = [] {
    velk::core::v6::result::stack s;
    return velk::cryptography::v6::pkcs12::from_byte_array(tovra::test::certificates::make().pkcs12, "1234", s);
  }();
  return p;
}

inline bool assinar_rsa(unsigned char (&assinatura)[512]) {
  static const unsigned char dados[] = "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"></SignedInfo>";
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t tamanho = sizeof assinatura;
  const bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, certificado().get_native_key()) == 1 &&
                  EVP_DigestSign(ctx, assinatura, &tamanho, dados, sizeof dados - 1) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

}  // namespace tovra::bench
