#pragma once

#include <string>

#include "support/certificates.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/core/date.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

// Fixtures of the event tests: one company certificate, keys and dates,
// schema validation and XML text.
namespace tovra::test::eventos {

struct certificado {
  tovra::test::certificates::certificate gerado;
  velk::cryptography::v6::pkcs12 pkcs12;
};
const certificado& cert();

// 35 (SP), 05/2024, CNPJ 11222333000181, NF-e 1/123.
velk::erp::v10::erfb::chave_acesso chave(std::uint32_t numero = 123);
velk::core::v6::datetime agora();

// Empty when the element matches the schema file; the validator's
// messages otherwise.
std::string validar(const velk::xml::v6::element& e, const std::string& arquivo);
// The element as an XML document text, and back.
std::string texto(const velk::xml::v6::element& e);
velk::xml::v6::document carregar(const std::string& texto);
std::string ler_arquivo(const std::string& caminho);

}  // namespace tovra::test::eventos
