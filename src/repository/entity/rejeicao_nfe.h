#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

#include "repository/entity/detail/atualizacao_condicional.h"
#include "repository/entity/empresa.h"
#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/versao.h"

namespace tovra::repository::entity {

// The last rejection the tax authority gave to the authorisation of one key
// (table rejeicao_nfe). The server writes it; the rejection exporter sends
// it. Each save writes only the columns it changed, on the condition that
// they still hold what was read, so neither program overwrites the other's
// work: the server's changes raise versao_registro, and the exporter's mark
// of what it sent (versao_registro_enviado) and its delete hold only while
// the row is still the version it sent.
class rejeicao_nfe {
 public:
  enum class servico : std::int32_t { autorizacao = 0 };
  enum class situacao_envio : std::int32_t { nao_enviada = 0, desatualizada = 1 };

  // "tovra-db-entity-rejeicao_nfe": code 1, the row changed since it was read.
  class status_category final : public velk::core::v6::result::category {
   public:
    static const status_category& instance();
    const char* name() const noexcept override;
    const char* message(int code) const override;
    void create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<status_category, 1>,
                std::uint64_t database_id, std::uint64_t versao_objeto) const;

   private:
    status_category() = default;
  };

  // A new rejection of a company's document, not stored yet.
  rejeicao_nfe(std::uint64_t idempresa, QString chave_acesso, std::int32_t codigo_status, QString motivo,
               QDateTime data_rejeicao, velk::erp::v10::erfb::nfe::versao versao_layout, servico servico,
               QString webservice_id);
  rejeicao_nfe(const empresa& e, QString chave_acesso, std::int32_t codigo_status, QString motivo,
               QDateTime data_rejeicao, velk::erp::v10::erfb::nfe::versao versao_layout, servico servico,
               QString webservice_id);

  // A stored row; a stored layout or service code outside the known ones
  // fails the read (general category code 12, field named) instead of
  // building a record.
  static velk::core::v6::optional<rejeicao_nfe> from_row(const TOVRA::Sql::Row& row,
                                                         velk::core::v6::result::stack& stack);

  static std::uint64_t inserir(TOVRA::Sql::Database& db, const rejeicao_nfe& r, velk::core::v6::result::stack& stack);
  static velk::core::v6::optional<rejeicao_nfe> obter_por_id(TOVRA::Sql::Database& db, std::uint64_t id,
                                                             velk::core::v6::result::stack& stack);
  static velk::core::v6::optional<rejeicao_nfe> obter_por_chave(TOVRA::Sql::Database& db, const QString& chave,
                                                                servico s, velk::core::v6::result::stack& stack);

  // Where a listing for sending stopped: the last row it read, in its order
  // (newest change first, then highest id).
  struct posicao_envio {
    std::int64_t data_atualizacao = 0;  // seconds since the epoch
    std::uint64_t id = 0;
  };
  struct pagina_envio {
    std::vector<rejeicao_nfe> linhas;
    // The last row read, readable or not; none when the page is empty.
    velk::core::v6::optional<posicao_envio> ultima;
    // The limit was reached: more rows may follow.
    bool completa = false;
  };
  // At most `limite` rows, newest change first, after `apos` when given. A
  // row that cannot be read is logged and left out; the lookups above fail
  // on it instead.
  static pagina_envio listar_pagina_para_envio(TOVRA::Sql::Database& db, situacao_envio situacao, std::uint32_t limite,
                                               const velk::core::v6::optional<posicao_envio>& apos,
                                               velk::core::v6::result::stack& stack);
  static std::vector<rejeicao_nfe> listar_para_envio(TOVRA::Sql::Database& db, situacao_envio situacao,
                                                     std::uint32_t limite, velk::core::v6::result::stack& stack);

  // The columns a save may change, as read or last written.
  struct estado {
    velk::core::v6::optional<std::int32_t> codigo_status;
    velk::core::v6::optional<QString> motivo;
    velk::core::v6::optional<QDateTime> data_rejeicao;
    velk::erp::v10::erfb::nfe::versao versao_layout = velk::erp::v10::erfb::nfe::versao::v4_00;
    QString webservice_id;
    velk::core::v6::optional<QString> info_app;
    velk::core::v6::optional<std::uint64_t> versao_registro_enviado;
  };

  // What a save did with the stored row.
  using gravacao = detail::gravacao;

  // Inserts when id is 0 (and takes the new id). Else writes only the
  // columns changed since the row was read or last written, on the
  // condition that each still holds what was read. A modified record (the
  // server's fields were set) raises the stored versao_registro by one,
  // also when no value changed; an unmodified one (the exporter's mark)
  // holds only while versao_registro is still the one read, also when it
  // writes nothing. When the
  // condition fails the row is read again (the record takes it) and the
  // save answers prevaleceu, unless the stored row already holds what this
  // save meant to write; ausente when the row is gone. A conflict of the
  // cluster runs the write again.
  gravacao salvar_transicao(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // salvar_transicao leaving the record as it was unless it wrote: false
  // with code 1 when another write prevailed or the row is gone.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  bool remover(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  QString get_chave_acesso() const { return chave_acesso_; }
  servico get_servico() const { return servico_; }
  velk::core::v6::optional<std::int32_t> get_codigo_status() const { return codigo_status_; }
  velk::core::v6::optional<QString> get_motivo() const { return motivo_; }
  velk::core::v6::optional<QDateTime> get_data_rejeicao() const { return data_rejeicao_; }
  velk::erp::v10::erfb::nfe::versao get_versao_layout() const { return versao_layout_; }
  QString get_webservice_id() const { return webservice_id_; }
  velk::core::v6::optional<QString> get_info_app() const { return info_app_; }
  std::uint64_t get_versao_registro() const { return versao_registro_; }
  velk::core::v6::optional<std::uint64_t> get_versao_registro_enviado() const { return versao_registro_enviado_; }
  bool is_modificado() const { return modificado_; }

  // These mark the record modified, whatever the old value was.
  void set_codigo_status(velk::core::v6::optional<std::int32_t> v);
  void set_motivo(velk::core::v6::optional<QString> v);
  void set_data_rejeicao(velk::core::v6::optional<QDateTime> v);
  void set_versao_layout(velk::erp::v10::erfb::nfe::versao v);
  void set_webservice_id(QString v);
  void set_info_app(velk::core::v6::optional<QString> v);
  // The exporter's mark; does not mark the record modified.
  void set_versao_registro_enviado(velk::core::v6::optional<std::uint64_t> v) { versao_registro_enviado_ = v; }

 private:
  rejeicao_nfe() = default;
  static bool bind_colunas(TOVRA::Sql::PreparedStatement& st, const rejeicao_nfe& r,
                           velk::core::v6::result::stack& stack);
  estado imagem() const;
  // The conditional UPDATE of salvar_transicao: the rows matched, or
  // nothing on a failure.
  velk::core::v6::optional<std::uint64_t> atualizar_condicional(TOVRA::Sql::Database& db,
                                                                const detail::colunas_mutaveis<estado>& mudadas,
                                                                const estado& agora,
                                                                velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  QString chave_acesso_;
  velk::core::v6::optional<std::int32_t> codigo_status_;
  velk::core::v6::optional<QString> motivo_;
  velk::core::v6::optional<QDateTime> data_rejeicao_;
  velk::erp::v10::erfb::nfe::versao versao_layout_ = velk::erp::v10::erfb::nfe::versao::v4_00;
  servico servico_ = servico::autorizacao;
  QString webservice_id_;
  velk::core::v6::optional<QString> info_app_;
  std::uint64_t versao_registro_ = 1;
  velk::core::v6::optional<std::uint64_t> versao_registro_enviado_;
  bool modificado_ = false;
  estado lido_;
};

}  // namespace tovra::repository::entity
