#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "repository/entity/documento_eletronico.h"
#include "servico/standby/servico_receita.h"
#include "velk/core/date.h"
#include "velk/core/result.h"

namespace tovra::app {

// The document breaker: successive failures of one document at one
// tax-authority service, counted in memory per status code; at the
// threshold the document goes into standby at that service (a row of
// standby_documento_eletronico and the document's situation 256) until an
// operator lifts it.
class standby_documento {
 public:
  struct falha {
    std::int32_t codigo_status = 0;
    std::uint16_t quantidade = 0;
    velk::core::v6::datetime data_ultima;
  };

  // Entries older than this are forgotten by expurgar (5 days).
  static constexpr std::int64_t idade_expurgo_ms = 432'000'000;
  // The status code an operator's standby is stored with.
  static constexpr int codigo_status_manual = 999;

  static standby_documento& instancia();

  standby_documento(const standby_documento&) = delete;
  standby_documento& operator=(const standby_documento&) = delete;

  // Counts one failure under `codigo_status`; at the threshold (225 from
  // the second, 656 at the second, 3 for recepcao_evento, 5 otherwise) writes
  // the standby as habilitar does, with the caller's stack, and with the
  // registry's mutex released: other threads' failures are counted
  // meanwhile. When the standby was not switched on the key's counts stay
  // and the next failure tries again, unless a success forgot the key's
  // counts while the standby was being written. A failure of a kind whose
  // different codes add up (the refusals of a document's events) is counted
  // under `codigo_comum` too, whose threshold puts the document in standby
  // as well. The standby row carries `codigo_status`. Never fails on its own.
  void registrar_falha(repository::entity::documento_eletronico& documento, servico_receita servico, int codigo_status,
                       velk::core::v6::result::stack& stack, std::optional<int> codigo_comum = std::nullopt);

  // Forgets every status code of the document at the service.
  void zerar_falhas(const repository::entity::documento_eletronico& documento, servico_receita servico);

  // Whether a standby row exists; a database failure is logged and answers
  // false. `da_chamada` as for standby_empresa::em_standby.
  bool em_standby(const repository::entity::documento_eletronico& documento, servico_receita servico,
                  TOVRA::Sql::Database* da_chamada = nullptr) const;

  // Inserts the standby row and saves the document with situation 256 in one
  // transaction, the situation as a change from the one the document was
  // read with: when another operation stored the document meanwhile
  // (cancelled, authorised, ...), or the document holds a final outcome
  // other than an authorisation (denied, cancelled), nothing is written,
  // the document holds the stored row and the stack gains the refusal of
  // its situation (general code 7). The SQL runs on stacks of its own: the caller's stack
  // is left as it was on success and only gains this call's failure on top,
  // so a failure the caller is reporting survives.
  void habilitar(repository::entity::documento_eletronico& documento, servico_receita servico, int codigo_status,
                 velk::core::v6::result::stack& stack);

  // Deletes the standby row; when it was the document's last, gives back
  // the situation the document had before, as everything stored tells it
  // (a cancellation or an authorisation by its protocol, a denial by its
  // stored answer, a recorded rejection, a contingency document never sent
  // as pending, any other as still in doubt), as a change from the
  // situation read. Same stack and refusal rules as habilitar.
  void desabilitar(repository::entity::documento_eletronico& documento, servico_receita servico,
                   velk::core::v6::result::stack& stack);

  // Forgets entries whose last failure is more than idade_expurgo_ms old.
  void expurgar();

  // Failures counted for the key and status code; 0 when there is no entry.
  std::uint16_t quantidade_falhas(const repository::entity::documento_eletronico& documento, servico_receita servico,
                                  int codigo_status) const;

  static std::string montar_chave(const repository::entity::documento_eletronico& documento, servico_receita servico);

 private:
  standby_documento() = default;

  // The keys whose counts a thread took out to write a standby: how many
  // threads are writing, and how many times the key's counts were forgotten
  // since (a success meanwhile), so that counts a write that did not land
  // puts back never undo that success.
  struct em_gravacao {
    std::uint32_t escritores = 0;
    std::uint64_t zeradas = 0;
  };

  mutable std::mutex mutex_;
  std::multimap<std::string, falha> falhas;
  std::map<std::string, em_gravacao> gravando_;
};

}  // namespace tovra::app
