#pragma once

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

}  // namespace tovra::repository::entity::detail
