#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"

#include "comum.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao {

using namespace eventos;

namespace {

const resposta::detail::retorno_evento* retorno(const resposta::evento& r) {
  return core::visit(
      [](const auto& a) -> const resposta::detail::retorno_evento* {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, core::monostate>)
          return nullptr;
        else
          return &a;
      },
      r);
}

bool nao_confere(res::stack& stack, std::string_view motivo) {
  res::push<requisicao::requisicao_result_category, 3>(stack, motivo);
  return false;
}

}  // namespace

evento evento::from_data(const requisicao::evento& pedido, const resposta::evento& resposta, res::stack& stack) {
  if (pedido.is_empty() || !pedido.is_assinado()) {
    nao_confere(stack, "evento sem assinatura");
    return {};
  }
  const auto* r = retorno(resposta);
  if (r == nullptr) {
    nao_confere(stack, "resposta vazia");
    return {};
  }
  if ((r->get_chave_acesso() && *r->get_chave_acesso() != pedido.get_chave_acesso()) ||
      (!r->get_tipo_evento().empty() && r->get_tipo_evento() != pedido.get_tipo_evento()) ||
      (r->get_numero_sequencial() && *r->get_numero_sequencial() != pedido.get_numero_sequencial())) {
    nao_confere(stack, "chave, tipo ou sequência do evento");
    return {};
  }
  xml::element raiz("procEventoNFe", {"", namespace_nfe});
  raiz.set_attribute("versao", "1.00");
  raiz.append_child(pedido.get_xml());
  raiz.append_child(r->get_xml());
  evento d;
  d.xml_ = std::move(raiz);
  return d;
}

evento evento::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "procEventoNFe");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

evento evento::from_xml(const xml::element& xml, res::stack& stack) {
  if (xml.get_name() != "procEventoNFe") {
    res::push<sefaz_data_result_category, 1>(stack, xml.get_name().empty() ? "procEventoNFe" : xml.get_name());
    return {};
  }
  if (xml.find_child("evento") == nullptr || xml.find_child("retEvento") == nullptr) {
    mal_formado(stack, xml, "evento/retEvento");
    return {};
  }
  evento d;
  d.xml_ = isolar(xml);
  return d;
}

requisicao::evento evento::get_requisicao(res::stack& stack) const {
  const xml::element* e = xml_.find_child("evento");
  if (e == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "procEventoNFe/evento");
    return {};
  }
  return requisicao::evento::from_xml(isolar(*e), stack);
}

resposta::evento evento::get_resposta(res::stack& stack) const {
  const xml::element* r = xml_.find_child("retEvento");
  if (r == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "procEventoNFe/retEvento");
    return core::monostate{};
  }
  std::string tipo;
  if (const auto* e = xml_.find_path({"evento", "infEvento", "tpEvento"})) tipo = e->get_text();
  return resposta::ler_resposta_evento(isolar(*r), tipo, stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao
