#pragma once

#include <string>

#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/estado.h"
#include "velk/xml/element.h"

namespace tovra::test::nfe {

// A document of the national layout 4.00 that the schemas accept, written
// by hand so that the reader and the signer are tested on known XML.
struct opcoes {
  velk::erp::v10::erfb::modelo modelo = velk::erp::v10::erfb::modelo::nfe;
  int itens = 1;
  int tipo_emissao = 1;
  enum class destinatario { nenhum, cnpj, cpf } dest = destinatario::cnpj;
  std::string email = "compras@cliente.com.br";
  std::uint32_t numero = 123;
  std::string cnpj = "11222333000181";  // the emitter's, in the key as well
  // The state whose authority it goes to: the key's and ide's cUF.
  velk::erp::v10::estado estado = velk::erp::v10::estado::sp;
};

velk::erp::v10::erfb::chave_acesso chave(const opcoes& o);
velk::xml::v6::element documento(const opcoes& o = {});

}  // namespace tovra::test::nfe
