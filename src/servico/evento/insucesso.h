#pragma once

#include <cstdint>
#include <string_view>

#include "app/util/data_hora.h"
#include "repository/entity/detail/evento_ibs_cbs.h"
#include "repository/entity/insucesso_entrega_nfe.h"
#include "servico/evento/quadro.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/text_formatter.h"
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

// What became of a save of the row: written, another request's change
// stood (the record holds the stored row; nothing is on the stack, the
// caller answers as to a request in sequence after that one), or failed
// (the stack and the line say why).
enum class linha_insucesso { gravada, prevaleceu, falhou };

// Saves the changed columns of the row under the values it was read with;
// the failure line names the key and the sequence number. A concurrent
// insert of the same event is refused as an event in flight.
linha_insucesso salvar_linha_insucesso(quadro_evento& q, repository::entity::insucesso_entrega_nfe& linha);

// The refusal of a request whose event another request is sending.
void recusar_em_andamento(quadro_evento& q);

// Answer storage: the row first, then, only when the row was written, the
// answer's XML in its column.
linha_insucesso salvar_resposta_insucesso(quadro_evento& q, repository::entity::insucesso_entrega_nfe& linha,
                                          const velk::xml::v6::element& resposta,
                                          repository::entity::detail::operacao_xml operacao,
                                          const velk::erp::v10::erfb::chave_acesso& chave);

// The answer once the authority's answer is stored: a registration that is
// not linked (`grupo` other than 0) is a refusal whose line is `vinculo`
// with the key; a linked one is the success with its date at the company's
// offset, in the member `data` of the answer, and its protocol.
template <class Resposta, class Retorno>
Resposta responder_insucesso(quadro_evento& q, const Retorno& ret, int grupo, std::string_view vinculo,
                             velk::core::v6::optional<velk::core::v6::datetime> Resposta::*data) {
  auto r = com_status<Resposta>(ret.get_codigo_status(), ret.get_motivo());
  if (grupo != 0) {
    q.recusar(ret.get_codigo_status(), ret.get_motivo(), true,
              velk::core::v6::text_formatter::format(vinculo, q.chave));
    return r;
  }
  q.esquecer_falhas();
  // At the company's offset, as the row keeps it and as every other answer
  // gives the authority's dates.
  const std::int32_t fuso = q.empresa ? q.empresa->get_fuso_horario() : 0;
  const auto registro = ret.get_data_hora_registro_evento();
  r.*data = fuso != 0 ? ::tovra::util::parede_no_fuso(registro, fuso) : registro;
  r.protocolo = ret.get_numero_protocolo();
  q.linha_sucesso(r.codigo_resposta, r.motivo_receita);
  return r;
}

}  // namespace tovra::app::servico::detail
