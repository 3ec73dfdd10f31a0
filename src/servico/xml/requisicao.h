#pragma once

#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

// The requests of the XML operations, filled by the front ends.
namespace tovra::app::servico::requisicao {

struct recuperar_xml {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
};

}  // namespace tovra::app::servico::requisicao
