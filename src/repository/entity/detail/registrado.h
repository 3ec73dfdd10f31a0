#pragma once

#include <cstdint>

#include "repository/entity/documento_eletronico.h"
#include "velk/core/variant.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"

// Whether a stored answer holds what its distribution XML would hand out:
// the tax authority's word on the document or the event, never a refusal
// that is kept beside the row for the record.
namespace tovra::repository::entity::detail {

// A protNFe status that is an outcome of the document: its authorisation
// (100, 150) or its denial (110, 301 to 303).
constexpr bool protocolo_de_desfecho(std::uint32_t codigo) {
  return codigo == 100 || codigo == 150 || codigo == 110 || (codigo >= 301 && codigo <= 303);
}

// The situations whose distribution XML is the authorisation's nfeProc: a
// row that holds an authorisation (also one cancelled since) or a denial.
// A rejected, pending or only registered document has none.
constexpr bool tem_protocolo_de_desfecho(documento_eletronico::situacao s) {
  using situacao = documento_eletronico::situacao;
  return s == situacao::autorizado || s == situacao::cancelado || s == situacao::denegado;
}

// An event answer status that registered the event: 135 and 136, 155 for a
// cancellation out of its deadline, and a duplicate (573) once it carries
// the protocol of the event the authority registered the first time.
constexpr bool status_evento_registrado(std::uint32_t codigo, bool com_protocolo) {
  return codigo == 135 || codigo == 136 || codigo == 155 || (codigo == 573 && com_protocolo);
}

inline bool evento_registrado(const velk::erp::v10::erfb::nfe::sefaz_data::resposta::evento& resposta) {
  return velk::core::v6::visit(
      [](const auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, velk::core::v6::monostate>)
          return false;
        else
          return status_evento_registrado(r.get_codigo_status(), r.get_numero_protocolo().has_value());
      },
      resposta);
}

}  // namespace tovra::repository::entity::detail
