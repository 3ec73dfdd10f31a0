#pragma once

#include <QString>
#include <QVariant>

#include <concepts>
#include <cstdint>
#include <string>

#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::repository::entity::detail {

enum class tipo_xml : std::int32_t { envio = 0, resposta = 1 };
enum class operacao_xml : std::int32_t { autorizacao = 0, cancelamento = 1 };

// One IBS/CBS event of a document in its event table, by key and sequence
// number; the table is fixed by the per-event class. Table names reach the
// SQL text only as the program's own constants. Its dates are the tax
// authority's and the event's: stored as the wall-clock at the company's
// offset `fuso` (a value at another offset is converted) and read back at it.
class evento_ibs_cbs {
 public:
  explicit evento_ibs_cbs(QString nome_tabela);
  evento_ibs_cbs(const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                 std::uint64_t id_empresa, std::int32_t fuso, QString nome_tabela);

  // True when the row was found and read, its dates at the offset `fuso`.
  bool carregar(TOVRA::Sql::Database& db, const velk::erp::v10::erfb::chave_acesso& chave,
                std::uint8_t numero_sequencial, std::int32_t fuso, velk::core::v6::result::stack& stack);
  bool from_row(const TOVRA::Sql::Row& row, velk::core::v6::result::stack& stack);
  void inserir(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Updates the row of the key and sequence number (id_empresa kept) or inserts it.
  void salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  // What a conditional save may write over: an event the tax authority has
  // not registered (or not cancelled), or, for the "mesmo" forms, the
  // registration (or cancellation) of the protocol this record carries.
  enum class condicao { sem_protocolo, mesmo_protocolo, sem_cancelamento, mesmo_cancelamento };
  // The record's columns over the stored row only while the row meets the
  // condition, the look-up and the write run again after a conflict; a
  // missing row is inserted (the cancellation forms need one). False with a
  // clean stack when the row did not meet it or a concurrent request
  // inserted it first: another request's outcome stands and is not touched.
  bool salvar_se(TOVRA::Sql::Database& db, condicao c, velk::core::v6::result::stack& stack);

  velk::erp::v10::erfb::chave_acesso get_chave() const { return chave_; }
  std::uint8_t get_numero_sequencial() const { return numero_sequencial_; }
  std::uint64_t get_id_empresa() const { return id_empresa_; }
  velk::core::v6::optional<std::string> get_motivo() const { return motivo_; }
  velk::core::v6::datetime get_data_emissao_autorizacao() const { return data_emissao_autorizacao_; }
  velk::core::v6::optional<velk::core::v6::datetime> get_data_autorizacao() const { return data_autorizacao_; }
  velk::core::v6::optional<std::uint64_t> get_protocolo_autorizacao() const { return protocolo_autorizacao_; }
  velk::core::v6::optional<velk::core::v6::datetime> get_data_emissao_cancelamento() const {
    return data_emissao_cancelamento_;
  }
  velk::core::v6::optional<velk::core::v6::datetime> get_data_cancelamento() const { return data_cancelamento_; }
  velk::core::v6::optional<std::uint64_t> get_protocolo_cancelamento() const { return protocolo_cancelamento_; }
  QString get_nome_tabela() const { return nome_tabela_; }
  const QString& get_nome_tabela_xml() const { return nome_tabela_xml_; }

  void set_motivo(velk::core::v6::optional<std::string> v) { motivo_ = std::move(v); }
  void set_data_emissao_autorizacao(const velk::core::v6::datetime& v) { data_emissao_autorizacao_ = v; }
  void set_data_autorizacao(velk::core::v6::optional<velk::core::v6::datetime> v) { data_autorizacao_ = v; }
  void set_protocolo_autorizacao(velk::core::v6::optional<std::uint64_t> v) { protocolo_autorizacao_ = v; }
  void set_data_emissao_cancelamento(velk::core::v6::optional<velk::core::v6::datetime> v) {
    data_emissao_cancelamento_ = v;
  }
  void set_data_cancelamento(velk::core::v6::optional<velk::core::v6::datetime> v) { data_cancelamento_ = v; }
  void set_protocolo_cancelamento(velk::core::v6::optional<std::uint64_t> v) { protocolo_cancelamento_ = v; }

 private:
  bool bind_valores(TOVRA::Sql::PreparedStatement& st, velk::core::v6::result::stack& stack) const;
  velk::core::v6::datetime data_lida(const QVariant& celula) const;
  TOVRA::Sql::Value data_gravada(const velk::core::v6::datetime& valor) const;

  QString nome_tabela_xml_;
  velk::erp::v10::erfb::chave_acesso chave_;
  std::uint8_t numero_sequencial_ = 0;
  std::uint64_t id_empresa_ = 0;
  std::int32_t fuso_ = 0;
  velk::core::v6::optional<std::string> motivo_;
  velk::core::v6::datetime data_emissao_autorizacao_;
  velk::core::v6::optional<velk::core::v6::datetime> data_autorizacao_;
  velk::core::v6::optional<std::uint64_t> protocolo_autorizacao_;
  velk::core::v6::optional<velk::core::v6::datetime> data_emissao_cancelamento_;
  velk::core::v6::optional<velk::core::v6::datetime> data_cancelamento_;
  velk::core::v6::optional<std::uint64_t> protocolo_cancelamento_;
  QString nome_tabela_;
};

// The sequence number of the cancellation of the document's IBS/CBS event
// of type `tipo_evento` and number `numero_sequencial`: the one kept for
// that event, so that a cancellation sent again goes under the number it
// went under before; else the lowest one (1 to 99) no other cancellation
// of the document holds, kept for the event from now on. Two requests at
// once meet in the table's keys and one takes the next number. Empty with
// the stack failed when the table could not be read or written; empty
// with a clean stack when the document's cancellations hold every number.
velk::core::v6::optional<std::uint8_t> sequencial_cancelamento(TOVRA::Sql::Database& db,
                                                               const velk::erp::v10::erfb::chave_acesso& chave,
                                                               const std::string& tipo_evento,
                                                               std::uint8_t numero_sequencial,
                                                               velk::core::v6::result::stack& stack);

// "xml_" + "envio_"/"resposta_" + "autorizacao"/"cancelamento".
QString nome_coluna_xml(tipo_xml tipo, operacao_xml operacao);

// Writes one XML column of the row (key, sequence number) of an event XML
// table, inserting the row when there is none. The table name is one of
// the program's constants.
void salvar_xml_evento(const QString& tabela, TOVRA::Sql::Database& xml, tipo_xml tipo, operacao_xml operacao,
                       const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                       const velk::core::v6::byte_array& conteudo, velk::core::v6::result::stack& stack);

// The request and its answer into one row of an event XML table, in one
// statement, so that the stored pair is always one the authority answered.
void salvar_par_xml_evento(const QString& tabela, TOVRA::Sql::Database& xml, operacao_xml operacao,
                           const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                           const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                           velk::core::v6::result::stack& stack);

// The same into the XML table of an event record: an IBS/CBS event or the
// NF-e delivery failure, whichever names its XML table.
template <class Evento>
requires requires(const Evento& evento) {
  { evento.get_nome_tabela_xml() } -> std::convertible_to<const QString&>;
}
void salvar_xml_evento(const Evento& evento, TOVRA::Sql::Database& xml, tipo_xml tipo, operacao_xml operacao,
                       const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                       const velk::core::v6::byte_array& conteudo, velk::core::v6::result::stack& stack) {
  salvar_xml_evento(evento.get_nome_tabela_xml(), xml, tipo, operacao, chave, numero_sequencial, conteudo, stack);
}

}  // namespace tovra::repository::entity::detail
