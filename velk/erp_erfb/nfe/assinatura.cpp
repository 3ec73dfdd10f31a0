#include "assinatura.h"

#include "velk/cryptography/encoding.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/detail/canonico.h"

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

bool falha(res::stack& stack, std::string_view motivo) {
  res::push<sefaz_data_result_category, 4>(stack, motivo);
  return false;
}

}  // namespace

bool assinar_xml(xml::element& raiz, const char* assinado, const std::string& id, const cripto::pkcs12& certificado,
                 res::stack& stack) {
  const xml::element* alvo = raiz.find_child(assinado);
  if (alvo == nullptr) return falha(stack, assinado);
  if (certificado.is_empty()) return falha(stack, "certificado");
  auto der = certificado.get_certificate().to_byte_array(cripto::encoding::der, stack);
  if (stack.failed()) return falha(stack, "certificado");

  // Both canonical forms are written straight from the tree, with the
  // namespaces in scope from the root; the root changes only once the
  // signature is made, so a failure leaves it as it was.
  const xml::element* const ate_alvo[] = {&raiz};
  std::string canonico;
  canonico.reserve(64 * 1024);
  xml::detail::canonicalizar(*alvo, ate_alvo, canonico);
  const std::string digest = cripto::to_base64(cripto::digest(canonico, cripto::digest_algorithm::sha1));

  xml::element assinatura = modelo_assinatura(id, cripto::to_base64(der));
  xml::element* signed_info = assinatura.find_child("SignedInfo");
  signed_info->find_child("Reference")->find_child("DigestValue")->set_text(digest);
  // The Signature will be the root's last child, so its scope is the root's.
  const xml::element* const ate_signed_info[] = {&raiz, &assinatura};
  std::string signed_info_canonico;
  xml::detail::canonicalizar(*signed_info, ate_signed_info, signed_info_canonico);
  auto valor = certificado.sign(signed_info_canonico, cripto::digest_algorithm::sha1, stack);
  if (stack.failed()) return falha(stack, "SignatureValue");

  assinatura.find_child("SignatureValue")->set_text(cripto::to_base64(valor));
  raiz.remove_children("Signature");
  raiz.append_child(std::move(assinatura));
  return true;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::xmldsig
