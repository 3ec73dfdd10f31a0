#include "assinatura.h"

#include <libxml/tree.h>

#include "velk/cryptography/encoding.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/detail/libxml2.h"
#include "velk/xml/document.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::xmldsig {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;
namespace cripto = velk::cryptography::v6;

namespace {

constexpr const char* c14n_uri = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

xml::element algoritmo(const char* nome, const std::string& uri) {
  xml::element e(nome);
  e.set_attribute("Algorithm", uri);
  return e;
}

xml::element modelo_assinatura(const std::string& id, const std::string& certificado_base64) {
  const std::string dsig = namespace_xmldsig;
  xml::element assinatura("Signature", {"", dsig});
  xml::element signed_info("SignedInfo");
  signed_info.append_child(algoritmo("CanonicalizationMethod", c14n_uri));
  signed_info.append_child(algoritmo("SignatureMethod", dsig + "rsa-sha1"));
  xml::element referencia("Reference");
  referencia.set_attribute("URI", "#" + id);
  xml::element transforms("Transforms");
  transforms.append_child(algoritmo("Transform", dsig + "enveloped-signature"));
  transforms.append_child(algoritmo("Transform", c14n_uri));
  referencia.append_child(std::move(transforms));
  referencia.append_child(algoritmo("DigestMethod", dsig + "sha1"));
  referencia.append_text_child("DigestValue", "");
  signed_info.append_child(std::move(referencia));
  assinatura.append_child(std::move(signed_info));
  assinatura.append_text_child("SignatureValue", "");
  xml::element key_info("KeyInfo");
  xml::element x509_data("X509Data");
  x509_data.append_text_child("X509Certificate", certificado_base64);
  key_info.append_child(std::move(x509_data));
  assinatura.append_child(std::move(key_info));
  return assinatura;
}

xmlNode* filho(xmlNode* pai, const char* nome) {
  for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(nome))) return c;
  return nullptr;
}

bool falha(res::stack& stack, std::string_view motivo) {
  res::push<sefaz_data_result_category, 4>(stack, motivo);
  return false;
}

}  // namespace

bool assinar_xml(xml::element& raiz, const char* assinado, const std::string& id, const cripto::pkcs12& certificado,
                 res::stack& stack) {
  if (raiz.find_child(assinado) == nullptr) return falha(stack, assinado);
  if (certificado.is_empty()) return falha(stack, "certificado");
  auto der = certificado.get_certificate().to_byte_array(cripto::encoding::der, stack);
  if (stack.failed()) return falha(stack, "certificado");

  xml::element copia = raiz;
  copia.remove_children("Signature");
  copia.append_child(modelo_assinatura(id, cripto::to_base64(der)));

  auto doc = xml::detail::para_libxml2(xml::document(copia));
  xmlNode* no_raiz = xmlDocGetRootElement(doc.get());
  std::string canonico;
  xmlNode* alvo = filho(no_raiz, assinado);
  if (alvo == nullptr || !xml::detail::c14n(doc.get(), alvo, canonico, stack)) return falha(stack, assinado);
  const std::string digest = cripto::to_base64(cripto::digest(canonico, cripto::digest_algorithm::sha1));

  xmlNode* signed_info = filho(filho(no_raiz, "Signature"), "SignedInfo");
  xmlNode* digest_value = filho(filho(signed_info, "Reference"), "DigestValue");
  if (digest_value == nullptr) return falha(stack, "DigestValue");
  xmlNodeSetContent(digest_value, reinterpret_cast<const xmlChar*>(digest.c_str()));
  std::string signed_info_canonico;
  if (!xml::detail::c14n(doc.get(), signed_info, signed_info_canonico, stack)) return falha(stack, "SignedInfo");
  auto valor = certificado.sign(signed_info_canonico, cripto::digest_algorithm::sha1, stack);
  if (stack.failed()) return falha(stack, "SignatureValue");

  xml::element& sig = copia.get_children().back();
  sig.find_child("SignedInfo")->find_child("Reference")->find_child("DigestValue")->set_text(digest);
  sig.find_child("SignatureValue")->set_text(cripto::to_base64(valor));
  raiz = std::move(copia);
  return true;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::xmldsig
