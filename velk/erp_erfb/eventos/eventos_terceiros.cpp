#include "velk/erp/erfb/nfe/sefaz_data/requisicao/eventos_terceiros.h"

#include "comum.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

bool detail::evento_recebido::ler(const xml::element& det, std::string codigo, res::stack& stack) {
  if (det.get_name() != "detEvento") return mal_formado(stack, det, "detEvento");
  codigo_ = std::move(codigo);
  filho_opcional(det, "descEvento", descricao_);
  xml_ = isolar(det);
  return true;
}

epec_nfe epec_nfe::from_xml(const xml::element& det, res::stack& stack) {
  epec_nfe e;
  if (!e.ler(det, "110140", stack)) return {};
  return e;
}

manifestacao_destinatario manifestacao_destinatario::from_xml(const xml::element& det, const std::string& codigo,
                                                              res::stack& stack) {
  manifestacao_destinatario m;
  if (!m.ler(det, codigo, stack)) return {};
  return m;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
