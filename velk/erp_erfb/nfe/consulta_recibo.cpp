#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta_recibo.h"

#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

consulta_recibo consulta_recibo::from_data(ambiente amb, nfe::versao versao, std::uint64_t recibo, estado uf,
                                           modelo mod) {
  consulta_recibo c;
  c.ambiente_ = amb;
  c.versao_ = versao;
  c.recibo_ = recibo;
  c.estado_ = uf;
  c.modelo_ = mod;
  return c;
}

velk::xml::v6::element consulta_recibo::get_xml(velk::core::v6::result::stack& stack) const {
  std::string versao;
  if (recibo_ > 999999999999999ULL || !velk::core::v6::to_text(versao_, versao)) {
    velk::core::v6::result::push<sefaz_data_result_category, 9>(stack, "nRec");
    return {};
  }
  std::string rec = std::to_string(recibo_);
  rec.insert(0, 15 - rec.size(), '0');
  velk::xml::v6::element cons("consReciNFe", {"", namespace_nfe});
  cons.set_attribute("versao", versao);
  cons.append_text_child("tpAmb", ambiente_ == ambiente::producao ? "1" : "2");
  cons.append_text_child("nRec", rec);
  return cons;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
