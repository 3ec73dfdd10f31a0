#pragma once

#include <string>

#include "velk/core/byte_array.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/xml/element.h"

// Stored XML as the server keeps it (the signed request and the tax
// authority's answer apart), for the tests that rebuild distribution XML.
// The documents are those of nfe_exemplo, signed with a test certificate.
namespace tovra::test::nfe {

const velk::cryptography::v6::pkcs12& certificado();
// The element as a document's text, with the XML declaration.
std::string texto(const velk::xml::v6::element& e);
std::string sem_declaracao(const std::string& t);

velk::erp::v10::erfb::chave_acesso chave(std::uint32_t numero,
                                         velk::erp::v10::erfb::modelo m = velk::erp::v10::erfb::modelo::nfe);
std::string nfe_assinada(std::uint32_t numero, velk::erp::v10::erfb::modelo m = velk::erp::v10::erfb::modelo::nfe);
// retConsReciNFe holding the protNFe of the key, by default status 100;
// its digVal is the DigestValue of the example document of that key (of
// nfe_assinada), a fixed one for any other key.
std::string protocolo(const velk::erp::v10::erfb::chave_acesso& k, int codigo_status = 100,
                      const std::string& motivo = "Autorizado o uso da NF-e");
// A signed cancellation, or a signed correction letter (sequence 1).
std::string evento_assinado(const velk::erp::v10::erfb::chave_acesso& k, bool carta = false);
std::string env_evento(const std::string& evento);
// retEvento (status 135, no namespace of its own) of the key and type.
std::string ret_evento(const velk::erp::v10::erfb::chave_acesso& k, const char* tipo);
std::string ret_lote(const std::string& eventos);

// Empty when the bytes are a document the schema file accepts (the file
// under the directory the test program is built with).
std::string validar(const velk::core::v6::byte_array& bytes, const std::string& arquivo);
// Empty when every XML-DSig signature in the document verifies with the
// certificate it carries (digest over the signed element and signature
// value); a text saying what failed otherwise, also when there is none.
std::string verificar_assinaturas(const velk::core::v6::byte_array& bytes);

}  // namespace tovra::test::nfe
