#pragma once

#include <string>

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao {

// The distribution XML of an authorised (or denied) document: nfeProc with
// the signed NFe and its protocol.
class autorizacao {
 public:
  autorizacao() = default;

  // The protocol must be of the document's access key.
  static autorizacao from_data(const requisicao::documento_fiscal& documento, const resposta::protocolo_nfe& protocolo,
                               velk::core::v6::result::stack& stack);
  // The text of from_data(documento, protocolo).get_xml() as a document's
  // save writes it without its declaration, written from both trees in place
  // rather than from a copy of them. Fails as from_data does, or as save does
  // on text that XML cannot carry (document_result_category 4).
  static bool write_from_data(const requisicao::documento_fiscal& documento, const resposta::protocolo_nfe& protocolo,
                              std::string& saida, velk::core::v6::result::stack& stack);
  static autorizacao from_xml(const velk::xml::v6::element& nfe_proc, velk::core::v6::result::stack& stack);

  requisicao::documento_fiscal get_requisicao(velk::core::v6::result::stack& stack) const;
  resposta::protocolo_nfe get_resposta(velk::core::v6::result::stack& stack) const;
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao
