#include "velk/cryptography/x509_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "openssl_erro.h"
#include "velk/cryptography/certificate_result_category.h"
#include "velk/cryptography/pkcs12.h"

namespace velk::cryptography::v6 {

namespace {

velk::core::v6::datetime para_datetime(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) return {};
  return velk::core::v6::datetime(
      velk::core::v6::date(static_cast<std::uint8_t>(tm.tm_mday), static_cast<std::uint8_t>(tm.tm_mon + 1),
                           static_cast<std::uint16_t>(tm.tm_year + 1900)),
      velk::core::v6::time(static_cast<std::uint8_t>(tm.tm_hour), static_cast<std::uint8_t>(tm.tm_min),
                           static_cast<std::uint8_t>(tm.tm_sec)),
      0);
}

std::string texto_asn1(const ASN1_STRING* s) {
  if (s == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                     static_cast<std::size_t>(ASN1_STRING_length(s)));
}

std::string texto_tipo(const ASN1_TYPE* t) {
  if (t == nullptr) return {};
  switch (t->type) {
    case V_ASN1_OCTET_STRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_T61STRING:
      return texto_asn1(t->value.asn1_string);
    default:
      return {};
  }
}

}  // namespace

x509_certificate::x509_certificate(X509* cert) {
  if (cert == nullptr) return;
  X509_up_ref(cert);
  cert_.reset(cert, X509_free);
}

velk::core::v6::datetime x509_certificate::get_not_before() const {
  return cert_ ? para_datetime(X509_get0_notBefore(cert_.get())) : velk::core::v6::datetime();
}

velk::core::v6::datetime x509_certificate::get_not_after() const {
  return cert_ ? para_datetime(X509_get0_notAfter(cert_.get())) : velk::core::v6::datetime();
}

std::string x509_certificate::find_first_oid(const oid& id) const {
  if (!cert_) return {};
  ASN1_OBJECT* obj = OBJ_txt2obj(id.value.c_str(), 1);
  if (obj == nullptr) {
    ERR_clear_error();
    return {};
  }
  std::string valor;
  const X509_NAME* nome = X509_get_subject_name(cert_.get());
  int i = X509_NAME_get_index_by_OBJ(nome, obj, -1);
  if (i >= 0) {
    valor = texto_asn1(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
  } else {
    auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert_.get(), NID_subject_alt_name, nullptr, nullptr));
    for (int k = 0; nomes && k < sk_GENERAL_NAME_num(nomes); ++k) {
      const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, k);
      if (g->type == GEN_OTHERNAME && OBJ_cmp(g->d.otherName->type_id, obj) == 0) {
        valor = texto_tipo(g->d.otherName->value);
        break;
      }
    }
    GENERAL_NAMES_free(nomes);
  }
  ASN1_OBJECT_free(obj);
  ERR_clear_error();
  return valor;
}

std::string x509_certificate::get_subject() const {
  if (!cert_) return {};
  char* t = X509_NAME_oneline(X509_get_subject_name(cert_.get()), nullptr, 0);
  std::string s = t ? t : "";
  OPENSSL_free(t);
  return s;
}

velk::core::v6::byte_array x509_certificate::to_byte_array(encoding enc, velk::core::v6::result::stack& stack) const {
  if (!cert_) {
    velk::core::v6::result::push<certificate_result_category, 4>(stack, "certificado vazio");
    return {};
  }
  if (enc == encoding::der) {
    unsigned char* der = nullptr;
    int n = i2d_X509(cert_.get(), &der);
    if (n <= 0) {
      velk::core::v6::result::push<certificate_result_category, 4>(stack, detail::erro_openssl());
      return {};
    }
    velk::core::v6::byte_array r(der, static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return r;
  }
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr || PEM_write_bio_X509(bio, cert_.get()) != 1) {
    BIO_free(bio);
    velk::core::v6::result::push<certificate_result_category, 4>(stack, detail::erro_openssl());
    return {};
  }
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  velk::core::v6::byte_array r(dados, static_cast<std::size_t>(n));
  BIO_free(bio);
  return r;
}

x509_certificate x509_certificate::from_der(const velk::core::v6::byte_array& der,
                                            velk::core::v6::result::stack& stack) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* cert =
      der.size() > 0 && der.size() <= 64 * 1024 ? d2i_X509(nullptr, &p, static_cast<long>(der.size())) : nullptr;
  // The certificate is the whole of the bytes: nothing may follow it.
  if (cert == nullptr || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    X509_free(cert);
    velk::core::v6::result::push<certificate_result_category, 6>(stack, "certificado X.509");
    ERR_clear_error();
    return {};
  }
  x509_certificate r(cert);
  X509_free(cert);
  return r;
}

bool x509_certificate::verify(std::string_view data, const velk::core::v6::byte_array& signature,
                              digest_algorithm algorithm) const {
  if (!cert_) return false;
  EVP_PKEY* chave = X509_get0_pubkey(cert_.get());
  if (chave == nullptr || EVP_PKEY_get_base_id(chave) != EVP_PKEY_RSA) {
    ERR_clear_error();
    return false;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const EVP_MD* md = algorithm == digest_algorithm::sha1 ? EVP_sha1() : EVP_sha256();
  const bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, chave) == 1 &&
                  EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  ERR_clear_error();
  return ok;
}

}  // namespace velk::cryptography::v6
