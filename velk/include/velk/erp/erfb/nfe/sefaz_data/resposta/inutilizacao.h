#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

// The tax authority's answer to a number voiding (retInutNFe).
class inutilizacao {
 public:
  inutilizacao() = default;

  // Reads retInutNFe from the document's root or from inside a SOAP
  // envelope. The range fields are present only on a voided range.
  static inutilizacao from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);
  static inutilizacao from_xml(const velk::xml::v6::element& xml, velk::core::v6::result::stack& stack);

  const std::string& get_versao() const { return versao_; }
  ambiente get_ambiente() const { return ambiente_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }
  std::uint16_t get_codigo_status() const { return codigo_status_; }
  const std::string& get_motivo() const { return motivo_; }
  // cUF as the answer wrote it.
  const std::string& get_uf() const { return uf_; }
  const velk::core::v6::optional<std::uint32_t>& get_ano() const { return ano_; }
  // The CNPJ as written, and as a CNPJ when its check digits hold.
  const std::string& get_cnpj_texto() const { return cnpj_texto_; }
  const velk::core::v6::optional<cnpj>& get_cnpj() const { return cnpj_; }
  const velk::core::v6::optional<std::uint16_t>& get_modelo() const { return modelo_; }
  const velk::core::v6::optional<std::uint32_t>& get_serie() const { return serie_; }
  const velk::core::v6::optional<std::uint32_t>& get_numero_inicial() const { return numero_inicial_; }
  const velk::core::v6::optional<std::uint32_t>& get_numero_final() const { return numero_final_; }
  const velk::core::v6::datetime& get_data_recebimento() const { return data_recebimento_; }
  const velk::core::v6::optional<std::uint64_t>& get_protocolo() const { return protocolo_; }
  // The retInutNFe element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  std::string versao_;
  ambiente ambiente_ = ambiente::homologacao;
  std::string versao_aplicativo_;
  std::uint16_t codigo_status_ = 0;
  std::string motivo_;
  std::string uf_;
  velk::core::v6::optional<std::uint32_t> ano_;
  std::string cnpj_texto_;
  velk::core::v6::optional<cnpj> cnpj_;
  velk::core::v6::optional<std::uint16_t> modelo_;
  velk::core::v6::optional<std::uint32_t> serie_;
  velk::core::v6::optional<std::uint32_t> numero_inicial_;
  velk::core::v6::optional<std::uint32_t> numero_final_;
  velk::core::v6::datetime data_recebimento_;
  velk::core::v6::optional<std::uint64_t> protocolo_;
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
