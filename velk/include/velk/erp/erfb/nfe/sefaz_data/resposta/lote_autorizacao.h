#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

// The answer to a batch: retEnviNFe (with the receipt, or the protocols of a
// synchronous batch) or retConsReciNFe (the protocols of a receipt).
class lote_autorizacao {
 public:
  lote_autorizacao() = default;

  // The first retEnviNFe or retConsReciNFe of the element or document,
  // itself or below it (a SOAP envelope, for instance).
  static lote_autorizacao from_xml(const velk::xml::v6::element& e, velk::core::v6::result::stack& stack);
  static lote_autorizacao from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);

  int get_codigo_status() const { return codigo_status_; }
  const std::string& get_motivo() const { return motivo_; }
  const velk::core::v6::optional<std::uint64_t>& get_numero_recibo() const { return numero_recibo_; }
  const velk::core::v6::optional<std::uint32_t>& get_tempo_medio() const { return tempo_medio_; }
  const velk::core::v6::datetime& get_data_recebimento() const { return data_recebimento_; }
  const std::vector<protocolo_nfe>& get_protocolos() const { return protocolos_; }
  const velk::core::v6::optional<mensagem_sefaz>& get_mensagem_sefaz() const { return mensagem_sefaz_; }
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  velk::xml::v6::element xml_;
  int codigo_status_ = 0;
  std::string motivo_;
  velk::core::v6::optional<std::uint64_t> numero_recibo_;
  velk::core::v6::optional<std::uint32_t> tempo_medio_;
  velk::core::v6::datetime data_recebimento_;
  std::vector<protocolo_nfe> protocolos_;
  velk::core::v6::optional<mensagem_sefaz> mensagem_sefaz_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
