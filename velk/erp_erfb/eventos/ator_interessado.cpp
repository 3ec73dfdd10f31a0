#include "velk/erp/erfb/nfe/sefaz_data/requisicao/ator_interessado.h"

#include "comum.h"
#include "velk/erp/version.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

namespace {

constexpr const char* condicao_uso =
    "O emitente ou destinatário da NF-e, declara que permite o transportador declarado no campo CNPJ/CPF deste "
    "evento a autorizar os transportadores subcontratados ou redespachados a terem acesso ao download da NF-e";

}  // namespace

ator_interessado ator_interessado::from_data(estado uf_autor, tipo_autor autor, const identificacao& ator,
                                             const core::optional<tipo_autorizacao>& autorizacao, res::stack& stack) {
  if (!is_valid(uf_autor)) {
    invalido(stack, "cOrgaoAutor", "UF inválida");
    return {};
  }
  const int a = static_cast<int>(autor);
  if (a < 0 || a > 2) {
    invalido(stack, "tpAutor", "0 a 2");
    return {};
  }
  const auto* c = core::get_if<cnpj>(&ator);
  const auto* p = core::get_if<cpf>(&ator);
  if ((c == nullptr || c->is_empty()) && (p == nullptr || !cpf::validar(p->to_string()))) {
    invalido(stack, "autXML", "CNPJ ou CPF do ator");
    return {};
  }
  if (autorizacao && static_cast<int>(*autorizacao) != 0 && static_cast<int>(*autorizacao) != 1) {
    invalido(stack, "tpAutorizacao", "0 ou 1");
    return {};
  }
  ator_interessado r;
  r.uf_autor_ = uf_autor;
  r.autor_ = autor;
  r.ator_ = ator;
  r.autorizacao_ = autorizacao;
  return r;
}

ator_interessado ator_interessado::from_xml(const xml::element& det, res::stack& stack) {
  if (det.get_name() != "detEvento") {
    mal_formado(stack, det, "detEvento");
    return {};
  }
  std::string orgao, tp, t;
  std::uint64_t n = 0;
  ator_interessado r;
  if (!filho_texto(det, "cOrgaoAutor", orgao, stack) || !filho_texto(det, "tpAutor", tp, stack)) return {};
  if (!ler_numero(orgao, n) || n > 99 || !from_codigo_ibge(static_cast<std::uint16_t>(n), r.uf_autor_))
    return mal_formado(stack, det, "cOrgaoAutor"), ator_interessado();
  if (!ler_numero(tp, n) || n < 1 || n > 3) return mal_formado(stack, det, "tpAutor"), ator_interessado();
  r.autor_ = static_cast<tipo_autor>(n - 1);
  const xml::element* aut = det.find_child("autXML");
  if (aut == nullptr) {
    mal_formado(stack, det, "autXML");
    return {};
  }
  if (filho_opcional(*aut, "CNPJ", t)) {
    auto c = cnpj::from_string(t);
    if (!c) return mal_formado(stack, det, "autXML/CNPJ"), ator_interessado();
    r.ator_ = c.value();
  } else if (filho_opcional(*aut, "CPF", t)) {
    auto c = cpf::from_string(t);
    if (!c) return mal_formado(stack, det, "autXML/CPF"), ator_interessado();
    r.ator_ = c.value();
  } else {
    mal_formado(stack, det, "autXML");
    return {};
  }
  if (filho_opcional(det, "tpAutorizacao", t)) {
    if (t != "0" && t != "1") return mal_formado(stack, det, "tpAutorizacao"), ator_interessado();
    r.autorizacao_.emplace(t == "0" ? tipo_autorizacao::nao_permite : tipo_autorizacao::permite);
  }
  return r;
}

xml::element ator_interessado::get_xml() const {
  xml::element det("detEvento");
  det.set_attribute("versao", "1.00");
  det.append_child(com_texto("descEvento", "Ator interessado na NF-e"));
  det.append_child(com_texto("cOrgaoAutor", texto_numero(get_codigo_ibge(uf_autor_))));
  det.append_child(com_texto("tpAutor", texto_numero(static_cast<std::uint64_t>(autor_) + 1)));
  det.append_child(com_texto("verAplic", get_version_string()));
  xml::element aut("autXML");
  if (const auto* c = core::get_if<cnpj>(&ator_))
    aut.append_child(com_texto("CNPJ", c->to_string()));
  else if (const auto* p = core::get_if<cpf>(&ator_))
    aut.append_child(com_texto("CPF", p->to_string()));
  det.append_child(std::move(aut));
  if (autorizacao_) {
    det.append_child(com_texto("tpAutorizacao", *autorizacao_ == tipo_autorizacao::permite ? "1" : "0"));
    if (*autorizacao_ == tipo_autorizacao::permite) det.append_child(com_texto("xCondUso", condicao_uso));
  }
  return det;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
