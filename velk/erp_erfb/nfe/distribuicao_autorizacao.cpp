#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"

#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;

autorizacao autorizacao::from_data(const requisicao::documento_fiscal& documento,
                                   const resposta::protocolo_nfe& protocolo, res::stack& stack) {
  if (documento.is_empty() || protocolo.get_xml().get_name().empty()) {
    res::push<sefaz_data_result_category, 7>(stack, documento.is_empty() ? "NFe" : "protNFe");
    return {};
  }
  if (!(protocolo.get_chave_acesso() == documento.get_chave_acesso())) {
    res::push<sefaz_data_result_category, 3>(stack, protocolo.get_chave_acesso().to_string());
    return {};
  }
  std::string versao;
  velk::core::v6::to_text(documento.get_versao(), versao);
  autorizacao a;
  a.xml_ = xml::element("nfeProc", {"", namespace_nfe});
  a.xml_.set_attribute("versao", versao);
  a.xml_.append_child(documento.get_xml()).remove_namespace("");
  a.xml_.append_child(protocolo.get_xml()).remove_namespace("");
  return a;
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
