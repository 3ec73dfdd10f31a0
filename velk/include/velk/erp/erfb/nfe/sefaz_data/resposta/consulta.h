#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

// The tax authority's answer to a protocol query (retConsSitNFe): the
// document's situation, its authorisation protocol and the events it holds.
class consulta {
 public:
  consulta() = default;

  // Reads retConsSitNFe from the document's root or from inside a SOAP
  // envelope; every protNFe and procEventoNFe in it must read.
  static consulta from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);
  static consulta from_xml(const velk::xml::v6::element& xml, velk::core::v6::result::stack& stack);

  const std::string& get_versao() const { return versao_; }
  ambiente get_ambiente() const { return ambiente_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }
  std::uint16_t get_codigo_status() const { return codigo_status_; }
  const std::string& get_motivo() const { return motivo_; }
  std::uint16_t get_codigo_uf() const { return codigo_uf_; }
  const velk::core::v6::datetime& get_data_recebimento() const { return data_recebimento_; }
  const velk::core::v6::optional<chave_acesso>& get_chave_acesso() const { return chave_; }
  const velk::core::v6::optional<protocolo_nfe>& get_protocolo_nfe() const { return protocolo_; }
  const std::vector<distribuicao::evento>& get_eventos() const { return eventos_; }
  // The retConsSitNFe element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  std::string versao_;
  ambiente ambiente_ = ambiente::homologacao;
  std::string versao_aplicativo_;
  std::uint16_t codigo_status_ = 0;
  std::string motivo_;
  std::uint16_t codigo_uf_ = 0;
  velk::core::v6::datetime data_recebimento_;
  velk::core::v6::optional<chave_acesso> chave_;
  velk::core::v6::optional<protocolo_nfe> protocolo_;
  std::vector<distribuicao::evento> eventos_;
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta

namespace velk::erp::v10::erfb::nfe {

// A query that states the document's situation (authorised, cancelled or
// denied) succeeded, whatever that situation is; otherwise the status
// table decides.
int obter_grupo_status_resposta(const sefaz_data::resposta::consulta& resposta);

}  // namespace velk::erp::v10::erfb::nfe
