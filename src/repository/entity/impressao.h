#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity {

// One print job (table impressao); at most one per key and kind.
class impressao {
 public:
  enum class tipo_documento : std::uint16_t { autorizacao = 0, carta_correcao = 1, fsda = 2 };
  enum class situacao : std::int32_t { enviada = 0, pendente = 1 };

  impressao() = default;

  // A stored kind the record does not know fails the read (general code
  // 12, field named, logged).
  static velk::core::v6::optional<impressao> from_row(const TOVRA::Sql::Row& row, velk::core::v6::result::stack& stack);
  static std::uint64_t inserir(TOVRA::Sql::Database& db, const impressao& i, velk::core::v6::result::stack& stack);
  // Writes the columns the record set since it was read or saved (none:
  // no statement); the key of a stored job never changes.
  static bool atualizar(TOVRA::Sql::Database& db, const impressao& i, velk::core::v6::result::stack& stack);
  static velk::core::v6::optional<impressao> obter_por_chave(TOVRA::Sql::Database& db, const QString& chave,
                                                             tipo_documento tipo, velk::core::v6::result::stack& stack);
  // At most 10 jobs of the company for no printer, an empty one or one of
  // the names given (each bound as a parameter), those of lapsed claims
  // first, then the oldest pending, in id order, claimed for
  // the claim `token` as email::listar_pendentes claims e-mails: marked as
  // handed out and held by the claim until `confirmar` or `devolver`, or
  // until it lapses. A row that cannot be read is logged, left as it is, not
  // handed out and does not count towards the 10.
  static std::vector<impressao> listar_pendentes(TOVRA::Sql::Database& db, situacao s, std::uint64_t idempresa,
                                                 const QStringList& impressoras, bool incluir_fsda,
                                                 const QString& token, std::vector<std::uint64_t>& incertos,
                                                 velk::core::v6::result::stack& stack);
  // The same, confirmed at once: the jobs returned are handed out for good.
  static std::vector<impressao> listar_pendentes(TOVRA::Sql::Database& db, situacao s, std::uint64_t idempresa,
                                                 const QStringList& impressoras, bool incluir_fsda,
                                                 velk::core::v6::result::stack& stack);
  // Settle the claim `token` on the rows `ids`, where it still holds them.
  static bool confirmar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token,
                        velk::core::v6::result::stack& stack);
  static bool devolver(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token,
                       velk::core::v6::result::stack& stack);

  // Rows handed out for good go back to pending; rows a claim still holds
  // are left to that claim's `confirmar` or `devolver`.
  static bool liberar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids,
                      velk::core::v6::result::stack& stack);

  // A new record (id 0) is inserted whole. A stored one writes only the
  // columns set since it was read or last saved, so that two requests that
  // re-queue one job at once never write back what the other changed.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Queues the job as salvar stores it; when a new record meets a job of
  // its key and kind that another request inserted first, that job is read
  // and takes the fields this record set, as a second request in sequence
  // would have it.
  bool enfileirar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  void set_idempresa(std::uint64_t v) {
    idempresa_ = v;
    alterados_ |= c_idempresa;
  }
  QString get_chave() const { return chave_; }
  void set_chave(QString v) { chave_ = std::move(v); }
  std::uint16_t get_prioridade() const { return prioridade_; }
  void set_prioridade(std::uint16_t v) {
    prioridade_ = v;
    alterados_ |= c_prioridade;
  }
  std::uint8_t get_enviou() const { return enviou_; }
  void set_enviou(std::uint8_t v) {
    enviou_ = v;
    alterados_ |= c_enviou;
  }
  velk::core::v6::optional<QString> get_impressora() const { return impressora_; }
  void set_impressora(velk::core::v6::optional<QString> v) {
    impressora_ = std::move(v);
    alterados_ |= c_impressora;
  }
  tipo_documento get_tipo_documento() const { return tipo_documento_; }
  void set_tipo_documento(tipo_documento v) {
    tipo_documento_ = v;
    alterados_ |= c_tipo_documento;
  }
  std::uint16_t get_copias() const { return copias_; }
  void set_copias(std::uint16_t v) {
    copias_ = v;
    alterados_ |= c_copias;
  }

 private:
  // The columns a stored record writes back; the key is never rewritten.
  enum campo : unsigned {
    c_idempresa = 1u << 0,
    c_prioridade = 1u << 1,
    c_enviou = 1u << 2,
    c_impressora = 1u << 3,
    c_tipo_documento = 1u << 4,
    c_copias = 1u << 5,
    c_todos = (1u << 6) - 1,
  };

  // Binds the parameters of the columns in `campos`.
  static bool bind_colunas(TOVRA::Sql::PreparedStatement& st, const impressao& i, unsigned campos,
                           velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  QString chave_;
  std::uint16_t prioridade_ = 0;
  std::uint8_t enviou_ = 0;
  velk::core::v6::optional<QString> impressora_;
  tipo_documento tipo_documento_ = tipo_documento::autorizacao;
  std::uint16_t copias_ = 0;
  unsigned alterados_ = 0;
};

}  // namespace tovra::repository::entity
