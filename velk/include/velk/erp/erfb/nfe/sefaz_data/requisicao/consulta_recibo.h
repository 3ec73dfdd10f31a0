#pragma once

#include <cstdint>

#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/estado.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// The query of a batch receipt (consReciNFe).
class consulta_recibo {
 public:
  consulta_recibo() = default;

  static consulta_recibo from_data(ambiente amb, nfe::versao versao, std::uint64_t recibo, estado uf, modelo mod);

  ambiente get_ambiente() const { return ambiente_; }
  nfe::versao get_versao() const { return versao_; }
  std::uint64_t get_recibo() const { return recibo_; }
  estado get_estado() const { return estado_; }
  modelo get_modelo() const { return modelo_; }

  // The consReciNFe element; a receipt of more than 15 digits fails.
  velk::xml::v6::element get_xml(velk::core::v6::result::stack& stack) const;

 private:
  ambiente ambiente_ = ambiente::homologacao;
  nfe::versao versao_ = nfe::versao::v4_00;
  std::uint64_t recibo_ = 0;
  estado estado_ = estado::sp;
  modelo modelo_ = modelo::nfe;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
