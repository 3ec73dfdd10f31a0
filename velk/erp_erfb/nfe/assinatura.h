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

// Verifies the enveloped XML-DSig of `raiz` as the tax authority does: the
// root has one child `assinado` and one Signature, and nothing below them is
// another Signature, root or signed element; the Signature is the layout's
// (inclusive C14N 1.0, RSA-SHA1, one Reference to "#" + the Id of
// `assinado`, the enveloped and C14N transforms, SHA-1); the digest of the
// canonical `assinado` is the DigestValue and the SignatureValue verifies
// over the canonical SignedInfo with the certificate in KeyInfo. On success
// `digest` holds the DigestValue; failures are sefaz_data_result_category
// code 10 naming the check.
bool verificar_xml(const velk::xml::v6::element& raiz, const char* assinado, std::string& digest,
                   velk::core::v6::result::stack& stack);

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::xmldsig
