#pragma once

#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"

// An event sent again after its answer was lost is answered "Duplicidade de
// evento" (573), in the success group of the batch but without a protocol:
// the tax authority registered it the first time. Its outcome is read back
// with a protocol query of the key, so that the event is completed (stored,
// answered) with the protocol and date the authority holds, never answered
// as done while the stored rows say otherwise.
namespace tovra::app::servico::detail {

// The answer of a duplicate event, without a protocol: 573 for any event;
// for a cancellation also 218 and 420 (the document is already cancelled).
bool evento_duplicado(const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& pedido,
                      const velk::erp::v10::erfb::nfe::sefaz_data::resposta::detail::retorno_evento& resposta);

// What the tax authority registered for an event: the request it took and
// its answer.
struct evento_registrado_receita {
  velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento pedido;
  velk::erp::v10::erfb::nfe::sefaz_data::resposta::evento resposta;
};

// Whether the registered event is the request's event: the same type,
// sequence number and content (see the definition for what each kind is
// compared on). The event's date, author and signature are not content: a
// request sent again carries new ones.
bool mesmo_evento(const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& pedido,
                  const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& registrado);

// The event the tax authority registered under the request's type and
// sequence number, from a protocol query of the key. Empty when it holds
// none; empty with the stack failed when the query failed.
velk::core::v6::optional<evento_registrado_receita> evento_registrado(
    const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& pedido, const velk::erp::v10::cnpj& cnpj,
    velk::core::v6::result::stack& stack);

// A duplicate answer of the request's kind is replaced by the registered
// one, and the request by the one the authority registered with it (a
// request sent again carries another date and signature), so that the pair
// stored and answered is the one the authority holds; `completado` then
// says so. Only the request's own event completes it: a duplicate whose
// registered event is another one (another text, target or party under the
// same number) stays the authority's refusal of this request, as does any
// other answer or a duplicate the authority holds no event for. False, with
// the stack failed, when the query failed.
template <class Resposta>
bool completar_evento_duplicado(velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& pedido,
                                const velk::erp::v10::cnpj& cnpj, Resposta& resposta, bool& completado,
                                velk::core::v6::result::stack& stack) {
  completado = false;
  if (!evento_duplicado(pedido, resposta)) return true;
  auto registrado = evento_registrado(pedido, cnpj, stack);
  if (stack.failed()) return false;
  if (!registrado.has_value() || !mesmo_evento(pedido, registrado->pedido)) return true;
  if (const auto* mesmo = velk::core::v6::get_if<Resposta>(&registrado->resposta)) {
    resposta = *mesmo;
    pedido = std::move(registrado->pedido);
    completado = true;
  }
  return true;
}

}  // namespace tovra::app::servico::detail
