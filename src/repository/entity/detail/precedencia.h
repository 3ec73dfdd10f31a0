#pragma once

#include <cstdint>

#include "repository/entity/documento_eletronico.h"

namespace tovra::repository::entity::detail {

// The rank of a document's situations, the one table every save of a
// situation goes through. What the tax authority answered (authorised,
// denied, cancelled) outranks the states in flight and the ones the server
// inferred (a rejection, pending, standby); cancelled outranks authorised,
// since only an authorised document is cancelled; nothing outranks denied or
// cancelled, and the states in flight or inferred outrank nothing.
constexpr documento_eletronico::situacoes superadas(documento_eletronico::situacao novo) {
  using situacao = documento_eletronico::situacao;
  const auto em_curso = documento_eletronico::situacoes(situacao::registrado) | situacao::enviado | situacao::recebido |
                        situacao::rejeitado | situacao::pendente | situacao::standby;
  switch (novo) {
    case situacao::autorizado:
    case situacao::denegado:
      return em_curso;
    case situacao::cancelado:
      return em_curso | situacao::autorizado;
    default:
      return {};
  }
}

// Whether a save of `novo` may write over a row that holds `guardado`.
constexpr bool supera(documento_eletronico::situacao novo, documento_eletronico::situacao guardado) {
  return superadas(novo).test(guardado);
}

// An outcome the tax authority gave, which only an outranking one replaces.
constexpr bool desfecho_final(documento_eletronico::situacao s) { return superadas(s).any(); }

// The situations a save that is not an outranking outcome may find stored:
// every one but a final outcome, whatever the save read.
constexpr documento_eletronico::situacoes nao_finais() {
  using situacao = documento_eletronico::situacao;
  return documento_eletronico::situacoes(situacao::registrado) | situacao::enviado | situacao::recebido |
         situacao::rejeitado | situacao::pendente | situacao::standby;
}

// Whether a save that is not an outranking outcome may move a row read
// holding the final outcome `lido` to `novo`: only an authorised document
// goes into standby (and leaves it as the outcome it holds). Its other
// columns but an event's (a correction letter) stay as the outcome left them.
constexpr bool transicao_de_final(documento_eletronico::situacao lido, documento_eletronico::situacao novo) {
  using situacao = documento_eletronico::situacao;
  return novo == lido || (lido == situacao::autorizado && novo == situacao::standby);
}

// The status the tax authority answers for the outcome a row holds: 100
// authorised, 110 denied, 101 cancelled; 0 for a row with none.
constexpr std::uint16_t codigo_status_desfecho(documento_eletronico::situacao s) {
  using situacao = documento_eletronico::situacao;
  switch (s) {
    case situacao::autorizado:
      return 100;
    case situacao::denegado:
      return 110;
    case situacao::cancelado:
      return 101;
    default:
      return 0;
  }
}

// Whether a stored row holds the outcome `desfecho` under `protocolo`: an
// authorisation (also one cancelled since) or a denial under its
// authorisation protocol, a cancellation under its own.
inline bool guarda_desfecho(const documento_eletronico& lido, documento_eletronico::situacao desfecho,
                            const velk::core::v6::optional<std::uint64_t>& protocolo) {
  using situacao = documento_eletronico::situacao;
  switch (desfecho) {
    case situacao::autorizado:
      return (lido.get_situacao() == situacao::autorizado || lido.get_situacao() == situacao::cancelado) &&
             lido.get_protocolo_autorizacao() == protocolo;
    case situacao::denegado:
      return lido.get_situacao() == situacao::denegado && lido.get_protocolo_autorizacao() == protocolo;
    case situacao::cancelado:
      return lido.get_situacao() == situacao::cancelado && lido.get_protocolo_cancelamento() == protocolo;
    default:
      return false;
  }
}

}  // namespace tovra::repository::entity::detail
