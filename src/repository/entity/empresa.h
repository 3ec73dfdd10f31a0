#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <utility>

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
// configuracao and the id of its group. A new company's salvar inserts both
// rows in one transaction; a stored one's writes only the columns set since
// it was read or saved, so that two changes of one company at once both take
// effect. The group row is never written here.
class empresa {
 public:
  using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;
  using versao = velk::erp::v10::erfb::nfe::versao;
  using ambiente = velk::erp::v10::erfb::ambiente;

  // The columns a save of a stored company writes: those set since the read.
  enum coluna : unsigned {
    c_razao_social = 1u << 0,
    c_uf = 1u << 1,
    c_email = 1u << 2,
    c_modo_emissao = 1u << 3,
    c_versao_documento = 1u << 4,
    c_fuso_horario = 1u << 5,
    c_ambiente = 1u << 6,
    c_empresa = c_razao_social | c_uf | c_email,
    c_configuracao = c_modo_emissao | c_versao_documento | c_fuso_horario | c_ambiente,
  };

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
  // (general code 12, field "modo_emissao"); a text longer than its column
  // is refused naming it (company category codes 2 to 4). A layout version
  // set on a stored company is written only while the row still holds the
  // version read: when another change stored one meanwhile nothing is
  // written and the stack holds company code 1, for the caller to read the
  // company again and decide anew. Repeated while the database refuses it
  // for a conflict (another node of a cluster writing the row).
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
  void set_modo_emissao(tipo_emissao v) { marcar(modo_emissao_, v, c_modo_emissao); }
  versao get_versao_documento() const { return versao_documento_; }
  void set_versao_documento(versao v) { marcar(versao_documento_, v, c_versao_documento); }
  ambiente get_ambiente() const { return ambiente_; }
  void set_ambiente(ambiente v) { marcar(ambiente_, v, c_ambiente); }
  std::int32_t get_fuso_horario() const { return fuso_horario_; }
  void set_fuso_horario(std::int32_t v) { marcar(fuso_horario_, v, c_fuso_horario); }
  QString get_uf() const { return uf_; }
  void set_uf(QString v) { marcar(uf_, std::move(v), c_uf); }
  QString get_razao_social() const { return razao_social_; }
  void set_razao_social(QString v) { marcar(razao_social_, std::move(v), c_razao_social); }
  velk::core::v6::optional<QString> get_email() const { return email_; }
  void set_email(velk::core::v6::optional<QString> v) { marcar(email_, std::move(v), c_email); }

 private:
  template <class T, class V>
  void marcar(T& campo, V&& valor, coluna c) {
    campo = std::forward<V>(valor);
    alterados_ |= c;
  }

  empresa() = default;
  bool inserir_linhas(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  bool atualizar_linhas(TOVRA::Sql::Database& db, bool propria, velk::core::v6::result::stack& stack);
  bool atualizar_colunas(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  bool ler_data_alteracao(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  bool textos_cabem(velk::core::v6::result::stack& stack) const;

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
  unsigned alterados_ = 0;
  // The layout version as read or last saved: its write is conditioned on it.
  versao versao_lida_ = versao::v4_00;
};

}  // namespace tovra::repository::entity
