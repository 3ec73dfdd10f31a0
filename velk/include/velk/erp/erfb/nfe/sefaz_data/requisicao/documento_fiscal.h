#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/informacoes_adicionais.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/estado.h"
#include "velk/erp/fiscal/nota_fiscal.h"
#include "velk/erp/fiscal/tipo_emissao.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// An NF-e or NFC-e ready to be signed and sent: the NFe element of the
// national layout and the values read from it.
class documento_fiscal {
 public:
  documento_fiscal() = default;

  // Reads a client's document: the root is NFe in the layout's namespace
  // (a bare infNFe root is accepted and wrapped). The access key in the Id
  // must be valid and agree with ide. Failures are on the stack
  // (sefaz_data_result_category) and give an empty document.
  static documento_fiscal from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);
  static documento_fiscal from_xml(const velk::xml::v6::element& nfe, velk::core::v6::result::stack& stack);
  static documento_fiscal from_xml(velk::xml::v6::element&& nfe, velk::core::v6::result::stack& stack);

  // Writes the document data as an NFe of layout 4.00. The key given in the
  // data must agree with its fields. A group that this writer does not know
  // yet is refused (code 9, "motivo" names it) rather than left out.
  static documento_fiscal from_nota_fiscal(const fiscal::nota_fiscal& nota, nfe::versao versao,
                                           velk::core::v6::result::stack& stack);

  bool is_empty() const { return xml_.get_name().empty(); }

  const chave_acesso& get_chave_acesso() const { return chave_; }
  nfe::versao get_versao() const { return versao_; }
  modelo get_modelo() const { return chave_.get_modelo(); }
  estado get_estado() const { return chave_.get_estado(); }
  ambiente get_ambiente() const { return ambiente_; }
  fiscal::tipo_emissao get_tipo_emissao() const;
  // tpEmis of the layout, 1 to 9.
  int get_codigo_tipo_emissao() const { return chave_.get_tipo_emissao(); }
  std::uint16_t get_serie() const { return chave_.get_serie(); }
  std::uint32_t get_numero_nota_fiscal() const { return chave_.get_numero(); }
  std::uint32_t get_codigo_numerico() const { return chave_.get_codigo_numerico(); }
  const velk::core::v6::datetime& get_data_hora_emissao() const { return data_hora_emissao_; }
  velk::core::v6::optional<std::string> get_email_destinatario() const;
  velk::core::v6::optional<std::string> get_qrcode_value() const;
  velk::core::v6::optional<std::string> get_url_chave() const;
  bool is_assinado() const;

  // The NFe element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

  // Signs infNFe with an enveloped XML-DSig: inclusive C14N, SHA-1 digest,
  // RSA-SHA1 signature and the holder's certificate in KeyInfo. A previous
  // signature is replaced.
  bool assinar(const velk::cryptography::v6::pkcs12& certificado, velk::core::v6::result::stack& stack);
  // Whether the document is what the tax authority takes: NFe holds infNFe,
  // then infNFeSupl when present, then its Signature, and nothing else; the
  // signature verifies over this infNFe with the certificate it carries.
  // `digest` gets the DigestValue; failures are sefaz_data_result_category
  // code 10 naming the check.
  bool verificar_assinatura(std::string& digest, velk::core::v6::result::stack& stack) const;

  // Builds the NFC-e QR code of the settings' version into infNFeSupl.
  // Versions 1 and 2 need the id token and the CSC; version 3 signs the
  // contingency parameters with the certificate instead.
  bool gerar_qrcode(const informacoes_adicionais& info, const velk::core::v6::optional<std::string>& token_id,
                    const velk::core::v6::optional<std::string>& csc, const velk::cryptography::v6::pkcs12& certificado,
                    velk::core::v6::result::stack& stack);
  // Adds the state's key-query address (urlChave) for the document's
  // environment; nothing when the settings have none.
  bool adicionar_url_chave(const informacoes_adicionais& info, velk::core::v6::result::stack& stack);

 private:
  velk::xml::v6::element* infnfe_supl();
  velk::xml::v6::element xml_;
  chave_acesso chave_;
  nfe::versao versao_ = nfe::versao::v4_00;
  ambiente ambiente_ = ambiente::homologacao;
  velk::core::v6::datetime data_hora_emissao_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
