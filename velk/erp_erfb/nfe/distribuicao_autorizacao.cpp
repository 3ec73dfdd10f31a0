#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"

#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;

namespace {

// The checks of from_data; false with the failure on the stack.
bool conferir(const requisicao::documento_fiscal& documento, const resposta::protocolo_nfe& protocolo,
              res::stack& stack) {
  if (documento.is_empty() || protocolo.get_xml().get_name().empty()) {
    res::push<sefaz_data_result_category, 7>(stack, documento.is_empty() ? "NFe" : "protNFe");
    return false;
  }
  if (!(protocolo.get_chave_acesso() == documento.get_chave_acesso())) {
    res::push<sefaz_data_result_category, 3>(stack, protocolo.get_chave_acesso().to_string());
    return false;
  }
  return true;
}

// nfeProc with its attribute and no children yet.
xml::element nfe_proc(const requisicao::documento_fiscal& documento) {
  std::string versao;
  velk::core::v6::to_text(documento.get_versao(), versao);
  xml::element e("nfeProc", {"", namespace_nfe});
  e.set_attribute("versao", versao);
  return e;
}

}  // namespace

autorizacao autorizacao::from_data(const requisicao::documento_fiscal& documento,
                                   const resposta::protocolo_nfe& protocolo, res::stack& stack) {
  if (!conferir(documento, protocolo, stack)) return {};
  autorizacao a;
  a.xml_ = nfe_proc(documento);
  a.xml_.append_child(documento.get_xml()).remove_namespace("");
  a.xml_.append_child(protocolo.get_xml()).remove_namespace("");
  return a;
}

bool autorizacao::write_from_data(const requisicao::documento_fiscal& documento,
                                  const resposta::protocolo_nfe& protocolo, std::string& saida, res::stack& stack) {
  if (!conferir(documento, protocolo, stack)) return false;
  // The empty nfeProc is written as <nfeProc .../>: its start tag is that
  // text without the slash, and both trees are written inside it in place.
  std::string texto = nfe_proc(documento).get_contents();
  texto.resize(texto.size() - 2);
  texto += '>';
  const xml::element* ruim = xml::append_inside(documento.get_xml(), texto);
  const xml::element* ruim_protocolo = xml::append_inside(protocolo.get_xml(), texto);
  if (ruim == nullptr) ruim = ruim_protocolo;
  if (ruim != nullptr) {
    res::push<xml::document_result_category, 4>(stack, "texto inválido em " + ruim->get_name());
    return false;
  }
  texto += "</nfeProc>";
  saida = std::move(texto);
  return true;
}

autorizacao autorizacao::from_xml(const xml::element& nfe_proc, res::stack& stack) {
  if (nfe_proc.get_name() != "nfeProc" || nfe_proc.get_namespace_uri() != namespace_nfe ||
      nfe_proc.find_child("NFe") == nullptr || nfe_proc.find_child("protNFe") == nullptr) {
    res::push<sefaz_data_result_category, 1>(stack, "nfeProc");
    return {};
  }
  autorizacao a;
  a.xml_ = nfe_proc;
  a.xml_.declare_own_namespace();
  return a;
}

requisicao::documento_fiscal autorizacao::get_requisicao(res::stack& stack) const {
  const xml::element* nfe = xml_.find_child("NFe");
  if (nfe == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "NFe");
    return {};
  }
  xml::element copia = *nfe;
  if (copia.get_namespace_uri().empty()) copia.set_namespace_uri(xml_.get_namespace_uri());
  copia.declare_own_namespace();
  return requisicao::documento_fiscal::from_xml(copia, stack);
}

resposta::protocolo_nfe autorizacao::get_resposta(res::stack& stack) const {
  const xml::element* prot = xml_.find_child("protNFe");
  if (prot == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, "protNFe");
    return {};
  }
  xml::element copia = *prot;
  if (copia.get_namespace_uri().empty()) copia.set_namespace_uri(xml_.get_namespace_uri());
  return resposta::protocolo_nfe::from_xml(copia, stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao
