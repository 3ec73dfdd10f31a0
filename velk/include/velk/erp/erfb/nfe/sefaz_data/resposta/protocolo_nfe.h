#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

// The tax authority's message to the taxpayer (cMsg, xMsg).
class mensagem_sefaz {
 public:
  mensagem_sefaz() = default;
  mensagem_sefaz(velk::core::v6::optional<std::uint32_t> codigo, std::string mensagem)
      : codigo_(codigo), mensagem_(std::move(mensagem)) {}
  const velk::core::v6::optional<std::uint32_t>& get_codigo() const { return codigo_; }
  const std::string& get_mensagem() const { return mensagem_; }

 private:
  velk::core::v6::optional<std::uint32_t> codigo_;
  std::string mensagem_;
};

// The outcome of one document (protNFe).
class protocolo_nfe {
 public:
  protocolo_nfe() = default;

  // The first protNFe of the element or of the document, itself or below it.
  static protocolo_nfe from_xml(const velk::xml::v6::element& e, velk::core::v6::result::stack& stack);
  static protocolo_nfe from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);

  // Empty when chNFe is not a valid access key.
  const chave_acesso& get_chave_acesso() const { return chave_; }
  int get_codigo_status() const { return codigo_status_; }
  const std::string& get_motivo() const { return motivo_; }
  const velk::core::v6::optional<std::uint64_t>& get_numero_protocolo() const { return numero_protocolo_; }
  const velk::core::v6::datetime& get_data_recebimento() const { return data_recebimento_; }
  const velk::core::v6::optional<std::string>& get_digest_value() const { return digest_value_; }
  const velk::core::v6::optional<mensagem_sefaz>& get_mensagem_sefaz() const { return mensagem_sefaz_; }
  ambiente get_ambiente() const { return ambiente_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }
  // The protNFe element, with its namespace declared on it.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  velk::xml::v6::element xml_;
  chave_acesso chave_;
  int codigo_status_ = 0;
  std::string motivo_;
  velk::core::v6::optional<std::uint64_t> numero_protocolo_;
  velk::core::v6::datetime data_recebimento_;
  velk::core::v6::optional<std::string> digest_value_;
  velk::core::v6::optional<mensagem_sefaz> mensagem_sefaz_;
  ambiente ambiente_ = ambiente::homologacao;
  std::string versao_aplicativo_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
