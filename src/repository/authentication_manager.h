#pragma once

#include <QByteArray>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "repository/entity/empresa.h"
#include "velk/core/date.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/cryptography/x509_certificate.h"
#include "velk/erp/cnpj.h"

namespace tovra::app {

// One company's credentials: its opened PKCS#12 container and the CA
// bundle that is the trust store of its connections to the tax authority.
// Immutable and shared.
class authenticator {
 public:
  authenticator(const velk::cryptography::v6::pkcs12& pkcs12, const std::string& arquivo_ca)
      : pkcs12_(pkcs12), arquivo_ca_(arquivo_ca) {}

  velk::cryptography::v6::pkcs12 get_pkcs12() const { return pkcs12_; }
  std::string get_arquivo_ca() const { return arquivo_ca_; }

 private:
  velk::cryptography::v6::pkcs12 pkcs12_;
  std::string arquivo_ca_;
};

// True when the instant is after the not-after or before the not-before
// date-time; an instant equal to a bound is inside.
bool certificado_fora_da_validade_em(const velk::cryptography::v6::x509_certificate& certificado,
                                     const velk::core::v6::datetime& instante);
bool certificado_fora_da_validade(const velk::cryptography::v6::x509_certificate& certificado);

// Leaves the stack untouched when the holder CNPJ of the certificate has
// the company's root (first 8 digits); else replaces it with authenticator
// code 5 (no holder CNPJ) or 6.
void validar_cnpj_certificado(const velk::cryptography::v6::x509_certificate& certificado,
                              const velk::erp::v10::cnpj& empresa, velk::core::v6::result::stack& stack);

// The process-wide cache of one holder per company. Every build (row read,
// container opening, bundle write) runs under the one mutex, so a company is
// never built twice at once; a build may then open the thread's database
// connection, whose mutex is always taken last.
class authentication_manager {
 public:
  static authentication_manager& instance();

  // diretorio_compartilhado: where the trusted "*.pem" files are;
  // diretorio_ca: where the bundles are written, a directory that only the
  // server's user may enter (created 0700 when absent); empty (instance()):
  // a folder of this process's own under the temporary directory, made on
  // first need and removed when the process ends in order.
  authentication_manager(std::string diretorio_compartilhado, std::string diretorio_ca);
  authentication_manager(const authentication_manager&) = delete;
  authentication_manager& operator=(const authentication_manager&) = delete;

  // Empty exactly when a failure was left on the stack.
  std::shared_ptr<authenticator> obter(const repository::entity::empresa& empresa,
                                       velk::core::v6::result::stack& stack);
  // Holders already handed out stay valid.
  void remover(const repository::entity::empresa& empresa);

 private:
  struct hash_cnpj {
    std::size_t operator()(const velk::erp::v10::cnpj& c) const noexcept {
      return std::hash<std::uint64_t>{}(c.to_number());
    }
  };

  std::shared_ptr<authenticator> obter_ou_criar(const repository::entity::empresa& empresa,
                                                velk::core::v6::result::stack& stack);
  std::shared_ptr<authenticator> criar_authenticator(const repository::entity::empresa& empresa,
                                                     velk::core::v6::result::stack& stack);
  bool ler_arquivos_ca(velk::core::v6::result::stack& stack);

  std::mutex mutex_;
  std::vector<QByteArray> cas_;
  std::unordered_map<velk::erp::v10::cnpj, std::shared_ptr<authenticator>, hash_cnpj> autenticadores_;
  const std::string diretorio_compartilhado_;
  const std::string diretorio_ca_;
};

}  // namespace tovra::app
