#pragma once

#include <string_view>

#include "repository/entity/detail/evento_ibs_cbs.h"
#include "repository/entity/insucesso_entrega_nfe.h"
#include "servico/evento/quadro.h"
#include "velk/core/byte_array.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/xml/element.h"

// What the delivery-failure event and its cancellation share: the row's
// situations and the writes of its XML table.
namespace tovra::app::servico::detail {

namespace situacao_insucesso {
inline constexpr std::uint8_t indefinido = 1;
inline constexpr std::uint8_t autorizado = 2;
inline constexpr std::uint8_t rejeitado = 3;
inline constexpr std::uint8_t cancelado = 4;
}  // namespace situacao_insucesso

// One XML column of the row's XML table; the failure line names the key.
bool salvar_xml_insucesso(quadro_evento& q, const repository::entity::insucesso_entrega_nfe& linha,
                          repository::entity::detail::tipo_xml tipo, repository::entity::detail::operacao_xml operacao,
                          const velk::erp::v10::erfb::chave_acesso& chave, const velk::core::v6::byte_array& conteudo,
                          std::string_view falha);

// Saves the row; the failure line names the key and the sequence number.
bool salvar_linha_insucesso(quadro_evento& q, repository::entity::insucesso_entrega_nfe& linha);

// Answer storage: the row first, then the answer's XML in its column.
bool salvar_resposta_insucesso(quadro_evento& q, repository::entity::insucesso_entrega_nfe& linha,
                               const velk::xml::v6::element& resposta,
                               repository::entity::detail::operacao_xml operacao,
                               const velk::erp::v10::erfb::chave_acesso& chave);

}  // namespace tovra::app::servico::detail
