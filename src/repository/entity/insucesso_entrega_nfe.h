#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

#include "repository/entity/detail/atualizacao_condicional.h"
#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity {

// One delivery-failure event of an NF-e or its cancellation (table
// doce_insucesso_entrega_nfe), by key and sequence number. Its XML goes to
// the table named by get_nome_tabela_xml. The situation (1 sent, 2
// authorised, 3 rejected, 4 cancelled) is stored as the event operations
// set it. A stored row is written back only in the columns changed since
// it was read or last written, and only while each of them still holds the
// value read then: what another request stored meanwhile is never written
// over.
class insucesso_entrega_nfe {
 public:
  // What a save or a removal did with the stored row; when the row is gone
  // the record is left as it was.
  using gravacao = detail::gravacao;
  insucesso_entrega_nfe();
  insucesso_entrega_nfe(std::uint64_t idempresa, QString chave, std::uint8_t numero_sequencial,
                        QDateTime data_emissao_autorizacao, QDateTime data_tentativa_entrega,
                        velk::core::v6::optional<std::uint16_t> numero_tentativa_entrega, std::uint8_t motivo);

  static insucesso_entrega_nfe from_row(const TOVRA::Sql::Row& row);
  // The key and the sequence number are bound as parameters.
  static velk::core::v6::optional<insucesso_entrega_nfe> obter(TOVRA::Sql::Database& db, const QString& chave,
                                                               std::uint8_t numero_sequencial,
                                                               velk::core::v6::result::stack& stack);

  // Inserts when id is 0 (a concurrent insert of the key fails with the
  // database's duplicate-key error), else writes the changed columns; true
  // for gravada.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  gravacao salvar_transicao(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  bool inserir(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  gravacao atualizar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Deletes the stored row while it still holds what was read or last
  // written; the record then has id 0 again. A row changed meanwhile stays
  // (prevaleceu, the record holds it).
  gravacao remover(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Every column's value of the other record, this record's stored state
  // kept: the next save writes back what differs, under the same condition.
  void restaurar_valores(const insucesso_entrega_nfe& outro);

  const QString& get_nome_tabela_xml() const { return nome_tabela_xml_; }
  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  QString get_chave() const { return chave_; }
  std::uint8_t get_numero_sequencial() const { return numero_sequencial_; }
  std::uint8_t get_situacao() const { return situacao_; }
  void set_situacao(std::uint8_t v) { situacao_ = v; }
  QDateTime get_data_emissao_autorizacao() const { return data_emissao_autorizacao_; }
  void set_data_emissao_autorizacao(QDateTime v) { data_emissao_autorizacao_ = std::move(v); }
  velk::core::v6::optional<QDateTime> get_data_emissao_cancelamento() const { return data_emissao_cancelamento_; }
  void set_data_emissao_cancelamento(velk::core::v6::optional<QDateTime> v) {
    data_emissao_cancelamento_ = std::move(v);
  }
  QDateTime get_data_tentativa_entrega() const { return data_tentativa_entrega_; }
  void set_data_tentativa_entrega(QDateTime v) { data_tentativa_entrega_ = std::move(v); }
  velk::core::v6::optional<std::uint16_t> get_numero_tentativa_entrega() const { return numero_tentativa_entrega_; }
  void set_numero_tentativa_entrega(velk::core::v6::optional<std::uint16_t> v) { numero_tentativa_entrega_ = v; }
  std::uint8_t get_motivo() const { return motivo_; }
  void set_motivo(std::uint8_t v) { motivo_ = v; }
  velk::core::v6::optional<QDateTime> get_data_autorizacao() const { return data_autorizacao_; }
  void set_data_autorizacao(velk::core::v6::optional<QDateTime> v) { data_autorizacao_ = std::move(v); }
  velk::core::v6::optional<std::uint64_t> get_protocolo_autorizacao() const { return protocolo_autorizacao_; }
  void set_protocolo_autorizacao(velk::core::v6::optional<std::uint64_t> v) { protocolo_autorizacao_ = v; }
  velk::core::v6::optional<QDateTime> get_data_cancelamento() const { return data_cancelamento_; }
  void set_data_cancelamento(velk::core::v6::optional<QDateTime> v) { data_cancelamento_ = std::move(v); }
  velk::core::v6::optional<std::uint64_t> get_protocolo_cancelamento() const { return protocolo_cancelamento_; }
  void set_protocolo_cancelamento(velk::core::v6::optional<std::uint64_t> v) { protocolo_cancelamento_ = v; }

 private:
  struct colunas;
  bool bind_colunas(TOVRA::Sql::PreparedStatement& st, velk::core::v6::result::stack& stack) const;
  // The stored row by id into the record; ausente when there is none.
  gravacao reler(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // The record's values become its stored state.
  void marcar_gravado();

  QString nome_tabela_xml_;
  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  QString chave_;
  std::uint8_t numero_sequencial_ = 0;
  std::uint8_t situacao_ = 1;
  QDateTime data_emissao_autorizacao_;
  velk::core::v6::optional<QDateTime> data_emissao_cancelamento_;
  QDateTime data_tentativa_entrega_;
  velk::core::v6::optional<std::uint16_t> numero_tentativa_entrega_;
  std::uint8_t motivo_ = 0;
  velk::core::v6::optional<QDateTime> data_autorizacao_;
  velk::core::v6::optional<std::uint64_t> protocolo_autorizacao_;
  velk::core::v6::optional<QDateTime> data_cancelamento_;
  velk::core::v6::optional<std::uint64_t> protocolo_cancelamento_;
  // The values stored when the row was read or last written; null for a
  // record not stored yet.
  std::shared_ptr<const insucesso_entrega_nfe> gravado_;
};

}  // namespace tovra::repository::entity
