#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

// The tax authority's answer to a batch of events (retEnvEvento).
class lote_evento {
 public:
  lote_evento() = default;

  // Reads retEnvEvento from the document's root or from inside a SOAP
  // envelope. Each retEvento becomes the answer of its kind; with the
  // request batch, one that omits its type takes the type of the request
  // event of the same key and sequence number.
  static lote_evento from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);
  static lote_evento from_xml(const velk::xml::v6::document& doc, const requisicao::lote_evento& requisicao,
                              velk::core::v6::result::stack& stack);
  static lote_evento from_xml(const velk::xml::v6::element& xml, const requisicao::lote_evento* requisicao,
                              velk::core::v6::result::stack& stack);

  std::uint64_t get_id_lote() const { return id_lote_; }
  ambiente get_ambiente() const { return ambiente_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }
  std::uint16_t get_codigo_orgao() const { return codigo_orgao_; }
  std::uint16_t get_codigo_status() const { return codigo_status_; }
  const std::string& get_motivo() const { return motivo_; }
  const std::vector<evento>& get_eventos() const { return eventos_; }
  // The retEnvEvento element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  std::uint64_t id_lote_ = 0;
  ambiente ambiente_ = ambiente::homologacao;
  std::string versao_aplicativo_;
  std::uint16_t codigo_orgao_ = 0;
  std::uint16_t codigo_status_ = 0;
  std::string motivo_;
  std::vector<evento> eventos_;
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
