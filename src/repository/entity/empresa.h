#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

#include "repository/entity/grupo.h"
#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/fiscal/tipo_emissao.h"

namespace tovra::repository::entity {

// A registered issuer: its row of empresa joined with its one row of
// configuracao and the id of its group. salvar writes both rows in one
// transaction; the group row is never written here.
class empresa {
 public:
  using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;
  using versao = velk::erp::v10::erfb::nfe::versao;
  using ambiente = velk::erp::v10::erfb::ambiente;

  empresa(const grupo& g, const velk::erp::v10::cnpj& cnpj);

  // A row of the company read. A stored code outside the record's tables
  // or a CNPJ that does not parse fails the read (general code 12, field
  // named) and gives no record.
  static velk::core::v6::optional<empresa> from_row(const TOVRA::Sql::Row& row, velk::core::v6::result::stack& stack);

  // Empty with a clean stack when no company has the CNPJ.
  static velk::core::v6::optional<empresa> obter_por_cnpj(TOVRA::Sql::Database& db, const velk::erp::v10::cnpj& cnpj,
                                                          velk::core::v6::result::stack& stack);

  // All or nothing: on failure the transaction is rolled back and the ids
  // are as before. The off-line mode has no stored code and is refused
  // (general code 12, field "modo_emissao").
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // The same writes inside a transaction that the caller opened and ends
  // (a registration stores group, company and certificate as one); on
  // failure the ids are as before and the caller rolls back.
  bool salvar_em_transacao(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  std::uint64_t get_id() const { return id_; }
  velk::erp::v10::cnpj get_cnpj() const { return cnpj_; }
  std::uint64_t get_id_grupo() const { return id_grupo_; }
  QDateTime get_data_alteracao() const { return data_alteracao_; }

  tipo_emissao get_modo_emissao() const { return modo_emissao_; }
  void set_modo_emissao(tipo_emissao v) { modo_emissao_ = v; }
  versao get_versao_documento() const { return versao_documento_; }
  void set_versao_documento(versao v) { versao_documento_ = v; }
  ambiente get_ambiente() const { return ambiente_; }
  void set_ambiente(ambiente v) { ambiente_ = v; }
  std::int32_t get_fuso_horario() const { return fuso_horario_; }
  void set_fuso_horario(std::int32_t v) { fuso_horario_ = v; }
  QString get_uf() const { return uf_; }
  void set_uf(QString v) { uf_ = std::move(v); }
  QString get_razao_social() const { return razao_social_; }
  void set_razao_social(QString v) { razao_social_ = std::move(v); }
  velk::core::v6::optional<QString> get_email() const { return email_; }
  void set_email(velk::core::v6::optional<QString> v) { email_ = std::move(v); }

 private:
  empresa() = default;
  bool salvar_linhas(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  std::uint64_t id_configuracao_ = 0;
  velk::erp::v10::cnpj cnpj_;
  std::uint64_t id_grupo_ = 0;
  std::int32_t fuso_horario_ = 0;
  tipo_emissao modo_emissao_ = tipo_emissao::normal;
  versao versao_documento_ = versao::v4_00;
  ambiente ambiente_ = ambiente::homologacao;
  QString uf_;
  QString razao_social_;
  QDateTime data_alteracao_;
  velk::core::v6::optional<QString> email_;
};

}  // namespace tovra::repository::entity
