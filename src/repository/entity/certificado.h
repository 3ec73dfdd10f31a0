#pragma once

#include <cstdint>
#include <string>

#include "repository/entity/empresa.h"
#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity {

// A company's A1 certificate (table certificado): the PKCS#12 file and the
// password that opens it. The password is in clear only in memory; the row
// holds its protected form (see protecao_senha).
class certificado {
 public:
  certificado() = default;
  explicit certificado(const empresa& e);

  // Without a usable key, or with a password too long for its column,
  // nothing is written and the stack says why; a file past 1 MiB is refused
  // naming the field (company category code 7).
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  // The company's newest row, so a replaced certificate is the one used.
  // Empty with a clean stack when the company has none.
  static velk::core::v6::optional<certificado> obter_por_empresa(TOVRA::Sql::Database& db, const empresa& e,
                                                                 velk::core::v6::result::stack& stack);
  // A protected password that cannot be deciphered (no key, other key,
  // damaged text) fails the read.
  static velk::core::v6::optional<certificado> from_row(const TOVRA::Sql::Row& row,
                                                        velk::core::v6::result::stack& stack);

  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  std::string get_senha() const { return senha_; }
  void set_senha(std::string senha) { senha_ = std::move(senha); }
  velk::core::v6::byte_array get_dados_pkcs12() const { return dados_pkcs12_; }
  void set_dados_pkcs12(velk::core::v6::byte_array dados) { dados_pkcs12_ = std::move(dados); }
  // The row read holds the password in clear (written by an older server).
  bool is_senha_em_claro() const { return senha_em_claro_; }

 private:
  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  std::string senha_;
  velk::core::v6::byte_array dados_pkcs12_;
  bool senha_em_claro_ = false;
};

}  // namespace tovra::repository::entity
