#pragma once

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao {

// The distribution form of a number voiding (procInutNFe): the signed
// request and the tax authority's answer.
class inutilizacao {
 public:
  inutilizacao() = default;

  // The request must be signed and the answer must be the voided range of
  // the same CNPJ, year, model, series and numbers.
  static inutilizacao from_data(const requisicao::inutilizacao& requisicao, const resposta::inutilizacao& resposta,
                                velk::core::v6::result::stack& stack);

  // Reads a procInutNFe (or ProcInutNFe) element: its signed inutNFe and
  // its retInutNFe, both of which must read.
  static inutilizacao from_xml(const velk::xml::v6::element& xml, velk::core::v6::result::stack& stack);

  bool is_empty() const { return xml_.get_name().empty(); }
  // The procInutNFe element.
  const velk::xml::v6::element& get_xml() const { return xml_; }
  // The two parts; empty for a value not read by from_xml.
  const requisicao::inutilizacao& get_requisicao() const { return requisicao_; }
  const resposta::inutilizacao& get_resposta() const { return resposta_; }

 private:
  velk::xml::v6::element xml_;
  requisicao::inutilizacao requisicao_;
  resposta::inutilizacao resposta_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao
