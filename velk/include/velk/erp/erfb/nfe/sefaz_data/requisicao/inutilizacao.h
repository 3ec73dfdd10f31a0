#pragma once

#include <cstdint>
#include <string>

#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/estado.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// A request to void a range of numbers of one model, series and year
// (inutNFe), signed over infInut.
class inutilizacao {
 public:
  inutilizacao() = default;

  // The year is two digits (0 to 99); the series 0 to 999; numbers 1 to
  // 999999999 with the first not above the last; the justification 15 to
  // 255 characters.
  static inutilizacao from_data(nfe::versao versao, ambiente amb, std::string justificativa, estado uf, modelo mod,
                                std::uint32_t ano, std::uint32_t serie, std::uint32_t numero_inicial,
                                std::uint32_t numero_final, const cnpj& emitente, velk::core::v6::result::stack& stack);
  static inutilizacao from_xml(const velk::xml::v6::element& xml, velk::core::v6::result::stack& stack);
  static inutilizacao from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);

  bool is_empty() const { return xml_.get_name().empty(); }
  bool assinar(const velk::cryptography::v6::pkcs12& certificado, velk::core::v6::result::stack& stack);
  bool is_assinado() const { return xml_.find_child("Signature") != nullptr; }

  nfe::versao get_versao() const { return versao_; }
  ambiente get_ambiente() const { return ambiente_; }
  const std::string& get_justificativa() const { return justificativa_; }
  estado get_estado() const { return uf_; }
  modelo get_modelo() const { return modelo_; }
  std::uint32_t get_ano() const { return ano_; }
  std::uint32_t get_serie() const { return serie_; }
  std::uint32_t get_numero_inicial() const { return numero_inicial_; }
  std::uint32_t get_numero_final() const { return numero_final_; }
  const cnpj& get_cnpj() const { return cnpj_; }
  // "ID" + cUF + year + CNPJ + model + series (3) + first (9) + last (9).
  std::string get_id() const;

  // The inutNFe element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  nfe::versao versao_ = nfe::versao::v4_00;
  ambiente ambiente_ = ambiente::homologacao;
  std::string justificativa_;
  estado uf_ = estado::sp;
  modelo modelo_ = modelo::nfe;
  std::uint32_t ano_ = 0;
  std::uint32_t serie_ = 0;
  std::uint32_t numero_inicial_ = 0;
  std::uint32_t numero_final_ = 0;
  cnpj cnpj_;
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
