#include "velk/cryptography/pkcs12.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <string>

#include "openssl_erro.h"
#include "velk/cryptography/certificate_result_category.h"
#include "velk/cryptography/encoding.h"

namespace velk::cryptography::v6 {

namespace res = velk::core::v6::result;

pkcs12 pkcs12::from_byte_array(const velk::core::v6::byte_array& bytes, std::string_view password, res::stack& stack) {
  load_providers();
  ERR_clear_error();
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    res::push<certificate_result_category, 1>(stack, "dados vazios");
    return {};
  }
  const unsigned char* p = bytes.data();
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
  if (p12 == nullptr) {
    res::push<certificate_result_category, 1>(stack, detail::erro_openssl());
    return {};
  }
  const std::string senha(password);
  // The MAC tells a wrong password from damaged contents. An empty password
  // may have been applied as no password or as an empty one.
  if (PKCS12_mac_present(p12)) {
    bool confere = PKCS12_verify_mac(p12, senha.c_str(), static_cast<int>(senha.size())) == 1 ||
                   (senha.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1);
    if (!confere) {
      PKCS12_free(p12);
      ERR_clear_error();
      res::push<certificate_result_category, 2>(stack);
      return {};
    }
  }
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* cas = nullptr;
  int ok = PKCS12_parse(p12, senha.c_str(), &chave, &cert, &cas);
  PKCS12_free(p12);
  if (ok != 1) {
    res::push<certificate_result_category, 1>(stack, detail::erro_openssl());
    return {};
  }
  pkcs12 r;
  if (chave == nullptr || cert == nullptr) {
    EVP_PKEY_free(chave);
    X509_free(cert);
    sk_X509_pop_free(cas, X509_free);
    res::push<certificate_result_category, 3>(stack);
    return {};
  }
  r.key_.reset(chave, EVP_PKEY_free);
  r.certificate_ = x509_certificate(cert);
  X509_free(cert);
  for (int i = 0; cas && i < sk_X509_num(cas); ++i) r.ca_.emplace_back(sk_X509_value(cas, i));
  sk_X509_pop_free(cas, X509_free);
  ERR_clear_error();
  return r;
}

velk::core::v6::byte_array pkcs12::sign(std::string_view data, digest_algorithm algorithm, res::stack& stack) const {
  if (!key_) {
    res::push<certificate_result_category, 5>(stack, "sem chave privada");
    return {};
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const EVP_MD* md = algorithm == digest_algorithm::sha1 ? EVP_sha1() : EVP_sha256();
  std::size_t tamanho = 0;
  velk::core::v6::byte_array assinatura;
  bool ok =
      ctx && EVP_DigestSignInit(ctx, nullptr, md, nullptr, key_.get()) == 1 &&
      EVP_DigestSign(ctx, nullptr, &tamanho, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  if (ok) {
    assinatura.resize(tamanho);
    ok = EVP_DigestSign(ctx, assinatura.data(), &tamanho, reinterpret_cast<const unsigned char*>(data.data()),
                        data.size()) == 1;
    assinatura.resize(tamanho);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) {
    res::push<certificate_result_category, 5>(stack, detail::erro_openssl());
    return {};
  }
  return assinatura;
}

}  // namespace velk::cryptography::v6
