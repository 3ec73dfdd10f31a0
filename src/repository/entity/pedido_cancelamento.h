#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::repository::entity {

// A queued request to cancel one document (table pedido_cancelamento),
// pending while it has no answer date.
class pedido_cancelamento {
 public:
  enum class situacao : std::int32_t { respondido = 0, pendente = 1 };

  // A claim older than this belongs to a worker that died on the request:
  // another may take it over. It is well beyond the longest a request's
  // work can take (the exchange with the tax authority, the consultation
  // of a duplicate and the saves of the answer, each bounded by the
  // model's time-out of at most a few minutes).
  static constexpr std::chrono::minutes validade_reivindicacao{30};

  pedido_cancelamento() = default;

  // A stored CNPJ or key that does not parse fails the read (general code
  // 12, field named, logged).
  static velk::core::v6::optional<pedido_cancelamento> from_row(const TOVRA::Sql::Row& row,
                                                                velk::core::v6::result::stack& stack);
  // In the database's order. A row that cannot be read is logged and left out.
  static std::vector<pedido_cancelamento> listar(TOVRA::Sql::Database& db, situacao s,
                                                 velk::core::v6::result::stack& stack);
  static velk::core::v6::optional<pedido_cancelamento> obter_por_chave(TOVRA::Sql::Database& db,
                                                                       const velk::erp::v10::erfb::chave_acesso& chave,
                                                                       velk::core::v6::result::stack& stack);
  // The new id and the data_pedido the database stamped; id 0 on failure.
  static std::pair<std::uint64_t, velk::core::v6::datetime> inserir(TOVRA::Sql::Database& db,
                                                                    const pedido_cancelamento& p,
                                                                    velk::core::v6::result::stack& stack);
  // Never writes data_pedido. Only while the row is as pending or as
  // answered as when it was read: false, with nothing written and a clean
  // stack, when another answered (or the row went) meanwhile.
  static bool atualizar(TOVRA::Sql::Database& db, const pedido_cancelamento& p, velk::core::v6::result::stack& stack);

  // Inserts a new request, or updates a stored one as atualizar does; when
  // another answered it meanwhile the record takes the stored row and the
  // save answers true: the request is answered. A row gone meanwhile leaves
  // nothing to answer.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Answers the stored request now, on the database's clock, which stamped
  // data_pedido and dates the claims: the statement that settles the row
  // stamps data_resposta, and only while the row is pending. The record
  // then takes the stored row, its stamp or the answer another stored
  // meanwhile. A row gone meanwhile leaves nothing to answer.
  bool responder(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  // Takes the pending request for one worker by a conditional update, so
  // that two daemons, on two nodes of a cluster too, never both get it, and
  // reads it again. The claim is this record's token (column
  // token_reivindicacao) beside its stamp (data_reivindicacao), taken and
  // compared on the database's clock. False with a clean stack when it is
  // answered, gone or held by another claim younger than
  // validade_reivindicacao; false with the failure on the stack when the
  // database failed, a claim that may have taken effect given up first.
  bool reivindicar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Gives this record's claim up, unless another claim took the row over:
  // the release goes by the token, never by the stamp.
  bool liberar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // How long ago the request was stored, in milliseconds on the database's
  // clock (which stamped data_pedido); a row without data_pedido reads as
  // older than any bound. Absent when the row is gone, or with the failure
  // on the stack when it cannot be read.
  velk::core::v6::optional<std::int64_t> idade_ms(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack) const;

  std::uint64_t get_id() const { return id_; }
  velk::erp::v10::cnpj get_cnpj() const { return cnpj_; }
  void set_cnpj(const velk::erp::v10::cnpj& v) { cnpj_ = v; }
  velk::erp::v10::erfb::chave_acesso get_chave() const { return chave_; }
  void set_chave(const velk::erp::v10::erfb::chave_acesso& v) { chave_ = v; }
  std::string get_justificativa() const { return justificativa_; }
  void set_justificativa(std::string v) { justificativa_ = std::move(v); }
  velk::core::v6::datetime get_data_pedido() const { return data_pedido_; }
  void set_data_pedido(const velk::core::v6::datetime& v) { data_pedido_ = v; }
  velk::core::v6::optional<velk::core::v6::datetime> get_data_resposta() const { return data_resposta_; }
  void set_data_resposta(velk::core::v6::optional<velk::core::v6::datetime> v) { data_resposta_ = v; }
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> get_chave_substituta() const {
    return chave_substituta_;
  }
  void set_chave_substituta(const velk::erp::v10::erfb::chave_acesso& v) { chave_substituta_ = v; }

 private:
  static bool bind_colunas(TOVRA::Sql::PreparedStatement& st, const pedido_cancelamento& p,
                           velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  velk::erp::v10::cnpj cnpj_;
  velk::erp::v10::erfb::chave_acesso chave_;
  std::string justificativa_;
  velk::core::v6::datetime data_pedido_;
  velk::core::v6::optional<velk::core::v6::datetime> data_resposta_;
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> chave_substituta_;
  // Whether the row was pending when it was read or last written.
  bool pendente_lido_ = true;
  // The token of this record's claim; empty without a claim.
  QString token_;
};

}  // namespace tovra::repository::entity
