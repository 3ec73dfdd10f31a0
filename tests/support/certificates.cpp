#include "support/certificates.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "velk/cryptography/encoding.h"

namespace tovra::test::certificates {

namespace {

std::shared_ptr<EVP_PKEY> new_key() {
  EVP_PKEY* k = EVP_RSA_gen(2048);
  if (k == nullptr) throw std::runtime_error("test certificates: RSA key generation failed");
  return std::shared_ptr<EVP_PKEY>(k, EVP_PKEY_free);
}

// Key generation is the slow part: each key is made on its first use only.
const std::shared_ptr<EVP_PKEY>& key_once(std::once_flag& flag, std::shared_ptr<EVP_PKEY>& key) {
  std::call_once(flag, [&key] { key = new_key(); });
  return key;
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

// A certificate for `key` named "C=BR, O=ICP-Brasil, CN=<cn>", issued by
// `issuer` or, without one, by itself.
std::shared_ptr<X509> new_certificate(const std::string& cn, EVP_PKEY* key, long serial, long not_before,
                                      long not_after, X509* issuer) {
  std::shared_ptr<X509> c(X509_new(), X509_free);
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(c.get()), not_before);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), not_after);
  X509_set_pubkey(c.get(), key);
  X509_NAME* nome = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ICP-Brasil"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(c.get(), X509_get_subject_name(issuer != nullptr ? issuer : c.get()));
  return c;
}

// An extension in OpenSSL's configuration syntax, "critical,CA:TRUE" and so on.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (ext == nullptr) throw std::runtime_error("test certificates: bad extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The CNPJ as ICP-Brasil puts it: an otherName 2.16.76.1.3.3 in subjectAltName.
void add_cnpj(X509* cert, const std::string& cnpj) {
  GENERAL_NAMES* nomes = sk_GENERAL_NAME_new_null();
  GENERAL_NAME* g = GENERAL_NAME_new();
  ASN1_TYPE* valor = ASN1_TYPE_new();
  ASN1_OCTET_STRING* texto = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(texto, reinterpret_cast<const unsigned char*>(cnpj.data()), static_cast<int>(cnpj.size()));
  ASN1_TYPE_set(valor, V_ASN1_OCTET_STRING, texto);
  GENERAL_NAME_set0_othername(g, OBJ_txt2obj("2.16.76.1.3.3", 1), valor);
  sk_GENERAL_NAME_push(nomes, g);
  X509_add1_ext_i2d(cert, NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT);
  GENERAL_NAMES_free(nomes);
}

void sign(X509* cert, EVP_PKEY* issuer_key) {
  if (X509_sign(cert, issuer_key, EVP_sha256()) <= 0) throw std::runtime_error("test certificates: X509_sign failed");
}

}  // namespace

struct authority::impl {
  std::shared_ptr<EVP_PKEY> ca_key;
  std::shared_ptr<X509> ca;
  std::string ca_pem;
  std::atomic<long> next_serial{2};
  std::once_flag company_once, server_once;
  std::shared_ptr<EVP_PKEY> company_key, server_key;
};

authority::authority(const std::string& common_name) : impl_(std::make_unique<impl>()) {
  impl_->ca_key = new_key();
  impl_->ca = new_certificate(common_name, impl_->ca_key.get(), 1, -10 * 86400, 3650L * 86400, nullptr);
  X509* ca = impl_->ca.get();
  add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca, ca, NID_subject_key_identifier, "hash");
  sign(ca, impl_->ca_key.get());
  impl_->ca_pem = pem(ca);
}

authority::authority(const std::string& ca_pem, const std::string& key_pem) : impl_(std::make_unique<impl>()) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio_ca(BIO_new_mem_buf(ca_pem.data(), static_cast<int>(ca_pem.size())),
                                                   BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio_chave(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())),
                                                      BIO_free);
  X509* ca = bio_ca ? PEM_read_bio_X509(bio_ca.get(), nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* chave = bio_chave ? PEM_read_bio_PrivateKey(bio_chave.get(), nullptr, nullptr, nullptr) : nullptr;
  impl_->ca.reset(ca, X509_free);
  impl_->ca_key.reset(chave, EVP_PKEY_free);
  ERR_clear_error();
  if (!impl_->ca || !impl_->ca_key || X509_check_private_key(ca, chave) != 1 || X509_check_ca(ca) == 0) {
    ERR_clear_error();
    throw std::runtime_error("test certificates: the CA certificate and key do not read or do not match");
  }
  impl_->ca_pem = pem(ca);
  // Serials apart from those an earlier process of this authority issued.
  impl_->next_serial = static_cast<long>(std::time(nullptr)) * 1000;
}

authority::~authority() = default;

X509* authority::ca() const { return impl_->ca.get(); }

const std::string& authority::ca_pem() const { return impl_->ca_pem; }

std::string authority::key_pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), impl_->ca_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("test certificates: the CA key cannot be written");
  char* dados = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &dados);
  return std::string(dados, static_cast<std::size_t>(n));
}

certificate authority::issue(const options& opts) const {
  velk::cryptography::v6::load_providers();
  EVP_PKEY* chave = key_once(impl_->company_once, impl_->company_key).get();
  X509* ca = impl_->ca.get();
  auto cert = new_certificate(opts.common_name, chave, impl_->next_serial++, opts.not_before_seconds,
                              opts.not_after_seconds, ca);
  if (!opts.cnpj.empty()) add_cnpj(cert.get(), opts.cnpj);
  add_extension(cert.get(), ca, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment");
  add_extension(cert.get(), ca, NID_ext_key_usage, "clientAuth");
  add_extension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
  sign(cert.get(), impl_->ca_key.get());

  const int nid_chave = opts.legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc;
  const int nid_cert = opts.legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : NID_aes_256_cbc;
  // Padding certificates, each about a kilobyte, over a key that is not
  // the company's, so that the holder's certificate stays the one of its key.
  std::vector<std::shared_ptr<X509>> enchimento;
  PKCS12* p12 = nullptr;
  for (;;) {
    STACK_OF(X509)* cadeia = sk_X509_new_null();
    if (opts.with_chain) sk_X509_push(cadeia, ca);
    for (const auto& e : enchimento) sk_X509_push(cadeia, e.get());
    p12 = PKCS12_create(opts.password.c_str(), "tovra", chave, cert.get(), cadeia, nid_chave, nid_cert, 2048, 1, 0);
    sk_X509_free(cadeia);
    if (p12 == nullptr) throw std::runtime_error("test certificates: PKCS12_create failed");
    const std::size_t tamanho = static_cast<std::size_t>(i2d_PKCS12(p12, nullptr));
    if (tamanho >= opts.minimum_size) break;
    PKCS12_free(p12);
    for (std::size_t n = (opts.minimum_size - tamanho) / 1000 + 1; n > 0; --n) {
      auto extra = new_certificate("AC INTERMEDIARIA " + std::to_string(enchimento.size() + 1),
                                   key_once(impl_->server_once, impl_->server_key).get(), impl_->next_serial++,
                                   opts.not_before_seconds, opts.not_after_seconds, ca);
      add_extension(extra.get(), ca, NID_basic_constraints, "critical,CA:TRUE");
      sign(extra.get(), impl_->ca_key.get());
      enchimento.push_back(std::move(extra));
    }
  }
  unsigned char* der = nullptr;
  int n = i2d_PKCS12(p12, &der);
  PKCS12_free(p12);
  if (n <= 0) throw std::runtime_error("test certificates: i2d_PKCS12 failed");
  certificate r;
  r.pkcs12 = velk::core::v6::byte_array(der, static_cast<std::size_t>(n));
  r.certificate_pem = pem(cert.get());
  r.ca_pem = impl_->ca_pem;
  OPENSSL_free(der);
  return r;
}

server_certificate authority::issue_server(const server_options& opts) const {
  server_certificate r;
  r.key = key_once(impl_->server_once, impl_->server_key);
  X509* ca = impl_->ca.get();
  r.certificate = new_certificate(opts.host, r.key.get(), impl_->next_serial++, -3600, 30L * 86400, ca);
  X509* cert = r.certificate.get();
  add_extension(cert, ca, NID_subject_alt_name, "DNS:" + opts.host + (opts.loopback_address ? ",IP:127.0.0.1" : ""));
  add_extension(cert, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_extension(cert, ca, NID_ext_key_usage, "serverAuth");
  add_extension(cert, ca, NID_authority_key_identifier, "keyid:always");
  sign(cert, impl_->ca_key.get());
  r.certificate_pem = pem(cert);
  return r;
}

const authority& default_authority() {
  // Never destroyed: certificates may be asked for until the process ends.
  static const authority* a = new authority("AC TESTE");
  return *a;
}

certificate make(const options& opts) { return default_authority().issue(opts); }

}  // namespace tovra::test::certificates
