#include "support/certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <stdexcept>

#include "velk/cryptography/encoding.h"

namespace tovra::test::certificates {

namespace {

// Key generation is the slow part; one key pair of each role per process.
EVP_PKEY* chave(int qual) {
  static std::once_flag uma_vez;
  static EVP_PKEY* chaves[2];
  std::call_once(uma_vez, [] {
    chaves[0] = EVP_RSA_gen(2048);
    chaves[1] = EVP_RSA_gen(2048);
  });
  return chaves[qual];
}

std::string pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  std::string s(dados, static_cast<std::size_t>(n));
  BIO_free(bio);
  return s;
}

X509* novo(const std::string& cn, EVP_PKEY* chave_publica, long serial, long inicio, long fim) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), inicio);
  X509_gmtime_adj(X509_getm_notAfter(c), fim);
  X509_set_pubkey(c, chave_publica);
  X509_NAME* nome = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ICP-Brasil"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return c;
}

}  // namespace

certificate make(const options& opts) {
  velk::cryptography::v6::load_providers();
  EVP_PKEY* ca_chave = chave(0);
  EVP_PKEY* chave_titular = chave(1);
  if (ca_chave == nullptr || chave_titular == nullptr) throw std::runtime_error("RSA key generation failed");

  X509* ca = novo("AC TESTE", ca_chave, 1, -10 * 86400, 3650L * 86400);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  X509_sign(ca, ca_chave, EVP_sha256());

  X509* cert = novo(opts.common_name, chave_titular, 2, opts.not_before_seconds, opts.not_after_seconds);
  X509_set_issuer_name(cert, X509_get_subject_name(ca));
  if (!opts.cnpj.empty()) {
    GENERAL_NAMES* nomes = sk_GENERAL_NAME_new_null();
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_TYPE* valor = ASN1_TYPE_new();
    ASN1_OCTET_STRING* texto = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(texto, reinterpret_cast<const unsigned char*>(opts.cnpj.data()),
                          static_cast<int>(opts.cnpj.size()));
    ASN1_TYPE_set(valor, V_ASN1_OCTET_STRING, texto);
    GENERAL_NAME_set0_othername(g, OBJ_txt2obj("2.16.76.1.3.3", 1), valor);
    sk_GENERAL_NAME_push(nomes, g);
    X509_add1_ext_i2d(cert, NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT);
    GENERAL_NAMES_free(nomes);
  }
  X509_sign(cert, ca_chave, EVP_sha256());

  STACK_OF(X509)* cadeia = sk_X509_new_null();
  if (opts.with_chain) sk_X509_push(cadeia, ca);
  const int nid_chave = opts.legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc;
  const int nid_cert = opts.legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : NID_aes_256_cbc;
  PKCS12* p12 = PKCS12_create(opts.password.c_str(), "tovra", chave_titular, cert, cadeia, nid_chave, nid_cert,
                              2048, 1, 0);
  sk_X509_free(cadeia);
  if (p12 == nullptr) throw std::runtime_error("PKCS12_create failed");
  unsigned char* der = nullptr;
  int n = i2d_PKCS12(p12, &der);
  certificate r;
  r.pkcs12 = velk::core::v6::byte_array(der, static_cast<std::size_t>(n));
  r.certificate_pem = pem(cert);
  r.ca_pem = pem(ca);
  OPENSSL_free(der);
  PKCS12_free(p12);
  X509_free(cert);
  X509_free(ca);
  return r;
}

}  // namespace tovra::test::certificates
