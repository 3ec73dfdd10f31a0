#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta.h"

#include "comum.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/consulta.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data {

using namespace eventos;

namespace requisicao {

consulta consulta::from_data(const chave_acesso& chave, nfe::versao versao, ambiente amb, res::stack& stack) {
  if (chave.is_empty()) {
    invalido(stack, "chNFe", "chave de acesso vazia");
    return {};
  }
  if (versao != nfe::versao::v4_00 && versao != nfe::versao::v3_10) {
    invalido(stack, "versao", "3.10 ou 4.00");
    return {};
  }
  if (amb != ambiente::producao && amb != ambiente::homologacao) {
    invalido(stack, "tpAmb", "ambiente desconhecido");
    return {};
  }
  consulta c;
  c.chave_ = chave;
  c.versao_ = versao;
  c.ambiente_ = amb;
  return c;
}

xml::element consulta::get_xml() const {
  xml::element raiz("consSitNFe", {"", namespace_nfe});
  raiz.set_attribute("versao", versao_ == nfe::versao::v3_10 ? "3.10" : "4.00");
  raiz.append_child(com_texto("tpAmb", texto_ambiente(ambiente_)));
  raiz.append_child(com_texto("xServ", "CONSULTAR"));
  raiz.append_child(com_texto("chNFe", chave_.to_string()));
  return raiz;
}

}  // namespace requisicao

namespace resposta {

consulta consulta::from_xml(const xml::document& doc, res::stack& stack) {
  if (doc.get_root() == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retConsSitNFe");
    return {};
  }
  return from_xml(*doc.get_root(), stack);
}

consulta consulta::from_xml(const xml::element& xml, res::stack& stack) {
  const xml::element* raiz = localizar(xml, "retConsSitNFe");
  if (raiz == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "retConsSitNFe");
    return {};
  }
  consulta c;
  if (const auto* v = raiz->find_attribute("versao")) c.versao_ = v->get_value();
  std::string amb, stat, uf, dh, t;
  std::uint64_t n = 0;
  if (!filho_texto(*raiz, "tpAmb", amb, stack) || !filho_texto(*raiz, "verAplic", c.versao_aplicativo_, stack) ||
      !filho_texto(*raiz, "cStat", stat, stack) || !filho_texto(*raiz, "xMotivo", c.motivo_, stack) ||
      !filho_texto(*raiz, "cUF", uf, stack) || !filho_texto(*raiz, "dhRecbto", dh, stack))
    return {};
  if (!ler_ambiente(amb, c.ambiente_)) return mal_formado(stack, *raiz, "tpAmb"), consulta();
  if (stat.size() != 3 || !ler_numero(stat, n)) return mal_formado(stack, *raiz, "cStat"), consulta();
  c.codigo_status_ = static_cast<std::uint16_t>(n);
  if (!ler_numero(uf, n) || n > 99) return mal_formado(stack, *raiz, "cUF"), consulta();
  c.codigo_uf_ = static_cast<std::uint16_t>(n);
  if (!ler_data_hora(dh, c.data_recebimento_)) return mal_formado(stack, *raiz, "dhRecbto"), consulta();
  if (filho_opcional(*raiz, "chNFe", t)) {
    auto k = chave_acesso::from_string(t);
    if (!k) return mal_formado(stack, *raiz, "chNFe"), consulta();
    c.chave_.emplace(k.value());
  }
  if (const auto* prot = raiz->find_child("protNFe")) {
    auto p = protocolo_nfe::from_xml(isolar(*prot), stack);
    if (stack.failed()) return {};
    c.protocolo_.emplace(std::move(p));
  }
  const auto eventos = raiz->find_children("procEventoNFe");
  if (eventos.size() > 100) return mal_formado(stack, *raiz, "procEventoNFe"), consulta();
  for (const auto* e : eventos) {
    auto d = distribuicao::evento::from_xml(isolar(*e), stack);
    if (stack.failed()) return {};
    c.eventos_.push_back(std::move(d));
  }
  c.xml_ = isolar(*raiz);
  return c;
}

}  // namespace resposta

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data

namespace velk::erp::v10::erfb::nfe {

int obter_grupo_status_resposta(const sefaz_data::resposta::consulta& resposta) {
  if (is_situacao_documento(resposta.get_codigo_status())) return grupo_status_sucesso;
  return obter_grupo_status_resposta(static_cast<std::uint32_t>(resposta.get_codigo_status()));
}

}  // namespace velk::erp::v10::erfb::nfe
