#pragma once

#include <string>

#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::xmldsig {

// Enveloped XML-DSig of the layout: the child `assinado` of `raiz`, whose Id
// is `id`, is canonicalised (inclusive C14N 1.0) and digested with SHA-1;
// SignedInfo is signed with RSA-SHA1 and the holder's certificate goes in
// KeyInfo. The Signature becomes the last child of the root, replacing a
// previous one. Failures are sefaz_data_result_category code 4.
bool assinar_xml(velk::xml::v6::element& raiz, const char* assinado, const std::string& id,
                 const velk::cryptography::v6::pkcs12& certificado, velk::core::v6::result::stack& stack);

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::xmldsig
