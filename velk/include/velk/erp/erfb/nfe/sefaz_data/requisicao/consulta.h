#pragma once

#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// The protocol query of one access key (consSitNFe).
class consulta {
 public:
  consulta() = default;

  // The key must not be empty.
  static consulta from_data(const chave_acesso& chave, nfe::versao versao, ambiente amb,
                            velk::core::v6::result::stack& stack);

  const chave_acesso& get_chave_acesso() const { return chave_; }
  nfe::versao get_versao() const { return versao_; }
  ambiente get_ambiente() const { return ambiente_; }
  // The consSitNFe element.
  velk::xml::v6::element get_xml() const;

 private:
  chave_acesso chave_;
  nfe::versao versao_ = nfe::versao::v4_00;
  ambiente ambiente_ = ambiente::homologacao;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
