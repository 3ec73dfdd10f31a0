#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "velk/core/byte_array.h"

namespace tovra::test::certificates {

// A company certificate made at test time: an RSA-2048 key, a certificate
// for TLS client authentication and signing, packed into PKCS#12.
struct options {
  std::string cnpj = "11222333000181";  // subjectAltName otherName 2.16.76.1.3.3; empty for none
  std::string password = "1234";
  bool legacy = true;                    // RC2 for the certificate and 3DES for the key, as many A1 files are
  long not_before_seconds = -86400;      // from now
  long not_after_seconds = 365 * 86400;  // from now
  bool with_chain = true;
  std::string common_name = "EMPRESA TESTE LTDA:11222333000181";
  // Further certificates of the authority in the chain until the file has
  // at least this many bytes, as a long chain makes it; 0 for none.
  std::size_t minimum_size = 0;
};

struct certificate {
  velk::core::v6::byte_array pkcs12;
  std::string certificate_pem;
  std::string ca_pem;
};

// A TLS server certificate for a host name.
struct server_options {
  std::string host = "localhost";  // subjectAltName DNS
  bool loopback_address = true;    // subjectAltName IP:127.0.0.1 as well
};

struct server_certificate {
  std::shared_ptr<X509> certificate;
  std::shared_ptr<EVP_PKEY> key;
  std::string certificate_pem;
};

// A certificate authority for tests: a self-signed CA (CA:TRUE, keyCertSign)
// with a key of its own, so that what one authority issues never verifies
// against another. The company and the server keys are made once per
// authority. Safe to use from several threads.
class authority {
 public:
  explicit authority(const std::string& common_name = "AC TESTE");
  // An authority kept from an earlier process: its certificate and its key,
  // as ca_pem() and key_pem() gave them. Throws std::runtime_error when they
  // do not read or do not belong together.
  authority(const std::string& ca_pem, const std::string& key_pem);
  ~authority();
  authority(const authority&) = delete;
  authority& operator=(const authority&) = delete;

  // The CA's certificate, owned by the authority.
  X509* ca() const;
  const std::string& ca_pem() const;
  // The CA's private key, unencrypted PEM: whoever holds it issues as this
  // authority.
  std::string key_pem() const;

  // A company certificate (clientAuth, the CNPJ in its otherName).
  certificate issue(const options& opts = {}) const;
  // A server certificate (serverAuth) for `opts.host`.
  server_certificate issue_server(const server_options& opts = {}) const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// The authority `make` issues from, one per process.
const authority& default_authority();

// A company certificate of the default authority.
certificate make(const options& opts = {});

}  // namespace tovra::test::certificates
