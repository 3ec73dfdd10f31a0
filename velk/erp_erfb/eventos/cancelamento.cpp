#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"

#include "comum.h"
#include "velk/core/converter.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

using namespace eventos;

namespace {

bool validar_comum(const std::string& justificativa, std::uint64_t protocolo, res::stack& stack) {
  if (!texto_valido(justificativa, 15, 255)) return invalido(stack, "xJust", "de 15 a 255 caracteres");
  if (!protocolo_valido(protocolo)) return invalido(stack, "nProt", "15 ou 17 dígitos");
  return true;
}

}  // namespace

cancelamento cancelamento::from_data(std::string justificativa, std::uint64_t protocolo, res::stack& stack) {
  if (!validar_comum(justificativa, protocolo, stack)) return {};
  cancelamento c;
  c.justificativa_ = std::move(justificativa);
  c.protocolo_ = protocolo;
  return c;
}

cancelamento cancelamento::from_data(std::string justificativa, std::uint64_t protocolo,
                                     std::uint16_t codigo_orgao_autor, std::string versao_aplicativo,
                                     const chave_acesso& chave_substituta, res::stack& stack) {
  if (!validar_comum(justificativa, protocolo, stack)) return {};
  estado uf;
  if (!from_codigo_ibge(codigo_orgao_autor, uf)) {
    invalido(stack, "cOrgaoAutor", "código IBGE de UF");
    return {};
  }
  if (!texto_valido(versao_aplicativo, 1, 20)) {
    invalido(stack, "verAplic", "de 1 a 20 caracteres");
    return {};
  }
  if (chave_substituta.is_empty()) {
    invalido(stack, "chNFeRef", "chave de acesso vazia");
    return {};
  }
  cancelamento c;
  c.tipo_ = tipo_cancelamento::substituicao;
  c.justificativa_ = std::move(justificativa);
  c.protocolo_ = protocolo;
  c.codigo_orgao_autor_ = codigo_orgao_autor;
  c.versao_aplicativo_ = std::move(versao_aplicativo);
  c.chave_substituta_ = chave_substituta;
  return c;
}

cancelamento cancelamento::from_xml(const xml::element& det, tipo_cancelamento tipo, res::stack& stack) {
  cancelamento vazio;
  vazio.tipo_ = tipo;
  if (det.get_name() != "detEvento") {
    mal_formado(stack, det, "detEvento");
    return vazio;
  }
  std::string prot, just;
  std::uint64_t protocolo = 0;
  if (!filho_texto(det, "nProt", prot, stack) || !filho_texto(det, "xJust", just, stack)) return vazio;
  if (!ler_numero(prot, protocolo)) {
    mal_formado(stack, det, "nProt");
    return vazio;
  }
  cancelamento c;
  c.tipo_ = tipo;
  c.justificativa_ = just;
  c.protocolo_ = protocolo;
  if (tipo == tipo_cancelamento::normal) return c;

  std::string orgao, ver, ref;
  std::uint64_t n_orgao = 0;
  if (!filho_texto(det, "cOrgaoAutor", orgao, stack) || !filho_texto(det, "verAplic", ver, stack) ||
      !filho_texto(det, "chNFeRef", ref, stack))
    return vazio;
  auto chave = chave_acesso::from_string(ref);
  if (!ler_numero(orgao, n_orgao) || n_orgao > 99 || !chave) {
    mal_formado(stack, det, chave ? "cOrgaoAutor" : "chNFeRef");
    return vazio;
  }
  c.codigo_orgao_autor_ = static_cast<std::uint16_t>(n_orgao);
  c.versao_aplicativo_ = ver;
  c.chave_substituta_ = chave.value();
  return c;
}

xml::element cancelamento::get_xml() const {
  xml::element det("detEvento");
  det.set_attribute("versao", "1.00");
  if (tipo_ == tipo_cancelamento::normal) {
    det.append_child(com_texto("descEvento", "Cancelamento"));
    det.append_child(com_texto("nProt", texto_numero(protocolo_)));
    det.append_child(com_texto("xJust", justificativa_));
    return det;
  }
  det.append_child(com_texto("descEvento", "Cancelamento por substituicao"));
  det.append_child(com_texto("cOrgaoAutor", texto_numero(codigo_orgao_autor_)));
  det.append_child(com_texto("tpAutor", "1"));
  det.append_child(com_texto("verAplic", versao_aplicativo_));
  det.append_child(com_texto("nProt", texto_numero(protocolo_)));
  det.append_child(com_texto("xJust", justificativa_));
  det.append_child(com_texto("chNFeRef", chave_substituta_ ? chave_substituta_->to_string() : std::string()));
  return det;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
