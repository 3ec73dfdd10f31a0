#pragma once

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao {

// The distribution form of an event (procEventoNFe 1.00): the signed event
// and the tax authority's answer to it.
class evento {
 public:
  evento() = default;

  // The answer must name the same key, type and sequence number as the
  // event where it names them.
  static evento from_data(const requisicao::evento& requisicao, const resposta::evento& resposta,
                          velk::core::v6::result::stack& stack);
  // Reads procEventoNFe (the element, or a document whose root it is).
  static evento from_xml(const velk::xml::v6::element& xml, velk::core::v6::result::stack& stack);
  static evento from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);

  bool is_empty() const { return xml_.get_name().empty(); }
  requisicao::evento get_requisicao(velk::core::v6::result::stack& stack) const;
  resposta::evento get_resposta(velk::core::v6::result::stack& stack) const;
  // The procEventoNFe element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::distribuicao
