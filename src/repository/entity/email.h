#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::repository::entity {

// One queued e-mail (table email) that a print-service client sends for the
// server. A key may have several.
class email {
 public:
  enum class tipo_documento : std::uint16_t { autorizacao = 0, carta_correcao = 1, fsda = 2, nfce = 3 };
  enum class situacao : std::int32_t { enviado = 0, pendente = 1 };

  email() = default;

  // A stored kind the record does not know, or a key that does not parse,
  // fails the read (general code 12, field named, logged).
  static velk::core::v6::optional<email> from_row(const TOVRA::Sql::Row& row, velk::core::v6::result::stack& stack);
  static std::uint64_t inserir(TOVRA::Sql::Database& db, const email& e, velk::core::v6::result::stack& stack);
  // Writes the columns the record set since it was read or saved (none:
  // no statement).
  static bool atualizar(TOVRA::Sql::Database& db, const email& e, velk::core::v6::result::stack& stack);
  static velk::core::v6::optional<email> obter_por_chave(TOVRA::Sql::Database& db,
                                                         const velk::erp::v10::erfb::chave_acesso& chave,
                                                         velk::core::v6::result::stack& stack);
  // At most 10 e-mails of the company, those of lapsed claims first, then
  // the oldest pending, in id order, claimed for the claim `token`
  // (detail::token_reivindicacao): selected and marked as sent in one
  // transaction, stamped with the claim's instant and token, rows locked by
  // another claim skipped. The claim holds them until `confirmar` (the
  // reply that carried them went out) or `devolver` (it did not); one
  // settled neither way lapses after app::obter_validade_reivindicacao() and
  // its e-mails are pending again (see detail::leituras_reivindicacao). A claim
  // whose COMMIT failed leaves in `incertos` the ids it may hold, for
  // `devolver`. A row that cannot be read is logged, left as it is, not
  // handed out and does not count towards the 10. The sent ones
  // (situacao::enviado) are those sent for good, without the rows a claim
  // still holds.
  static std::vector<email> listar_pendentes(TOVRA::Sql::Database& db, situacao s, std::uint64_t idempresa,
                                             bool incluir_fsda, const QString& token,
                                             std::vector<std::uint64_t>& incertos,
                                             velk::core::v6::result::stack& stack);
  // The same, confirmed at once: the e-mails returned are sent for good.
  static std::vector<email> listar_pendentes(TOVRA::Sql::Database& db, situacao s, std::uint64_t idempresa,
                                             bool incluir_fsda, velk::core::v6::result::stack& stack);
  // Settle the claim `token` on the rows `ids`, where it still holds them.
  static bool confirmar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token,
                        velk::core::v6::result::stack& stack);
  static bool devolver(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token,
                       velk::core::v6::result::stack& stack);

  // Rows handed out for good go back to pending; rows a claim still holds
  // are left to that claim's `confirmar` or `devolver`.
  static bool liberar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids,
                      velk::core::v6::result::stack& stack);

  // A new record (id 0) is inserted whole; a stored one writes only the
  // columns set since it was read or last saved, so that re-queueing an
  // e-mail never writes back what a claim or another request changed.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  void set_idempresa(std::uint64_t v) {
    idempresa_ = v;
    alterados_ |= c_idempresa;
  }
  velk::erp::v10::erfb::chave_acesso get_chave() const { return chave_; }
  void set_chave(const velk::erp::v10::erfb::chave_acesso& v) {
    chave_ = v;
    alterados_ |= c_chave;
  }
  std::string get_destinatario() const { return destinatario_; }
  void set_destinatario(std::string v) {
    destinatario_ = std::move(v);
    alterados_ |= c_destinatario;
  }
  std::string get_cc() const { return cc_; }
  void set_cc(std::string v) {
    cc_ = std::move(v);
    alterados_ |= c_cc;
  }
  std::string get_cco() const { return cco_; }
  void set_cco(std::string v) {
    cco_ = std::move(v);
    alterados_ |= c_cco;
  }
  bool get_anexodanfe() const { return anexodanfe_; }
  void set_anexodanfe(bool v) {
    anexodanfe_ = v;
    alterados_ |= c_anexodanfe;
  }
  bool get_enviado() const { return enviado_; }
  void set_enviado(bool v) {
    enviado_ = v;
    alterados_ |= c_enviado;
  }
  std::uint16_t get_prioridade() const { return prioridade_; }
  void set_prioridade(std::uint16_t v) {
    prioridade_ = v;
    alterados_ |= c_prioridade;
  }
  tipo_documento get_tipo_documento() const { return tipo_documento_; }
  void set_tipo_documento(tipo_documento v) {
    tipo_documento_ = v;
    alterados_ |= c_tipo_documento;
  }

 private:
  // The columns a stored record writes back.
  enum campo : unsigned {
    c_idempresa = 1u << 0,
    c_chave = 1u << 1,
    c_destinatario = 1u << 2,
    c_cc = 1u << 3,
    c_cco = 1u << 4,
    c_anexodanfe = 1u << 5,
    c_prioridade = 1u << 6,
    c_enviado = 1u << 7,
    c_tipo_documento = 1u << 8,
    c_todos = (1u << 9) - 1,
  };

  // Binds the parameters of the columns in `campos`.
  static bool bind_colunas(TOVRA::Sql::PreparedStatement& st, const email& e, unsigned campos,
                           velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  velk::erp::v10::erfb::chave_acesso chave_;
  std::string destinatario_;
  std::string cc_;
  std::string cco_;
  bool anexodanfe_ = false;
  bool enviado_ = false;
  std::uint16_t prioridade_ = 0;
  tipo_documento tipo_documento_ = tipo_documento::autorizacao;
  unsigned alterados_ = 0;
};

}  // namespace tovra::repository::entity
