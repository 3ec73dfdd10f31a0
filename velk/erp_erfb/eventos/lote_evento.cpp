#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"

#include "comum.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

bool lote_evento::append(const evento& e, res::stack& stack) {
  if (e.is_empty() || !e.is_assinado()) {
    res::push<sefaz_data_result_category, 1>(stack, "evento sem assinatura");
    return false;
  }
  if (eventos_.size() >= maximo_eventos) {
    res::push<sefaz_data_result_category, 6>(stack, "envEvento");
    return false;
  }
  eventos_.push_back(e);
  return true;
}

bool lote_evento::append(const evento& e) {
  res::stack s;
  return append(e, s);
}

xml::element lote_evento::get_xml(res::stack& stack) const {
  if (eventos_.empty()) {
    res::push<sefaz_data_result_category, 5>(stack, "envEvento");
    return {};
  }
  if (id_lote_ > 999999999999999ULL) {
    invalido(stack, "idLote", "até 15 dígitos");
    return {};
  }
  xml::element raiz("envEvento", {"", namespace_nfe});
  raiz.set_attribute("versao", "1.00");
  raiz.append_child(com_texto("idLote", texto_numero(id_lote_)));
  for (const auto& e : eventos_) {
    xml::element filho = e.get_xml();
    filho.add_namespace({"", namespace_nfe});
    raiz.append_child(std::move(filho));
  }
  return raiz;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
