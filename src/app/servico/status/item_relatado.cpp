#include "app/servico/status/item_relatado.h"

#include "app/servico/status/inutilizacao_result_category.h"
#include "app/status/geral_result_category.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"
#include "velk/xml/result_category.h"

namespace tovra::app::servico::status {

namespace {

using item = velk::core::v6::result::stack::item;

// The refusals of a value the client sent: the voiding's year and a value
// the request builder finds outside the layout (a short justification, a
// correction text too long).
bool recusa_do_pedido(const item& i) {
  if (i.get_category() == inutilizacao_result_category::instance()) return i.get_value() == 1;
  if (i.get_category() == velk::erp::v10::erfb::nfe::sefaz_data::requisicao::requisicao_result_category::instance())
    return i.get_value() == 1;
  return false;
}

const item& sem_memoria_para_xml() {
  static const item i(app::status::geral_result_category::instance(), 3);
  return i;
}

}  // namespace

const item& item_relatado(const velk::core::v6::result::stack& stack) {
  // A reading or writing of XML that ran out of memory says nothing of the
  // document, whatever the items after it made of that.
  if (velk::xml::v6::falta_de_memoria(stack)) return sem_memoria_para_xml();
  const item& topo = stack.current();
  if (!(topo.get_category() == app::status::geral_result_category::instance()) || topo.get_value() != 1) return topo;
  // The oldest refusal is the first thing found wrong with the request.
  const item* recusa = nullptr;
  for (const auto& i : stack)
    if (recusa_do_pedido(i)) recusa = &i;
  return recusa != nullptr ? *recusa : topo;
}

}  // namespace tovra::app::servico::status
