#include "assinatura.h"

#include <libxml/tree.h>

#include <algorithm>
#include <vector>

#include "velk/cryptography/encoding.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/detail/canonico.h"
#include "velk/xml/detail/libxml2.h"
#include "velk/xml/result_category.h"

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

bool nao_confere(res::stack& stack, std::string_view motivo) {
  res::push<sefaz_data_result_category, 10>(stack, motivo);
  return false;
}

const xml::attribute* atributo(const xml::element* e, std::string_view nome) {
  return e == nullptr ? nullptr : e->find_attribute(nome);
}

bool algoritmo_e(const xml::element* e, const std::string& uri) {
  const xml::attribute* a = atributo(e, "Algorithm");
  return a != nullptr && a->get_value() == uri;
}

// The child elements in order; false when a child is text other than white
// space, which the layout's elements never hold.
bool elementos(const xml::element& e, std::vector<const xml::element*>& saida) {
  saida.clear();
  for (const auto& c : e.get_children()) {
    if (c.is_element()) {
      saida.push_back(&c);
    } else if (c.get_content().find_first_not_of(" \t\r\n") != std::string::npos) {
      return false;
    }
  }
  return true;
}

// The children are exactly these names, in this order.
bool filhos_exatos(const xml::element& e, std::initializer_list<std::string_view> nomes,
                   std::vector<const xml::element*>& saida) {
  if (!elementos(e, saida) || saida.size() != nomes.size()) return false;
  std::size_t i = 0;
  for (auto n : nomes)
    if (saida[i++]->get_name() != n) return false;
  return true;
}

// Whether an element at or below `e` has one of the names: a second
// signature or a signed element wrapped inside the one checked.
bool contem(const xml::element& e, std::initializer_list<std::string_view> nomes, int profundidade = 0) {
  if (profundidade > 0 && e.is_element())
    for (auto n : nomes)
      if (e.get_name() == n) return true;
  if (profundidade > 256) return true;
  for (const auto& c : e.get_children())
    if (c.is_element() && contem(c, nomes, profundidade + 1)) return true;
  return false;
}

std::string sem_espacos(std::string t) {
  t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }),
          t.end());
  return t;
}

xmlNode* filho_unico(xmlNode* pai, const char* nome) {
  for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(nome))) return c;
  return nullptr;
}

}  // namespace

bool verificar_xml(const xml::element& raiz, const char* assinado, std::string& digest, res::stack& stack) {
  const std::string dsig = namespace_xmldsig;
  const xml::element* alvo = nullptr;
  const xml::element* assinatura = nullptr;
  for (const auto& c : raiz.get_children()) {
    if (!c.is_element()) continue;
    if (c.get_name() == assinado) {
      if (alvo != nullptr) return nao_confere(stack, std::string("mais de um ") + assinado);
      alvo = &c;
    } else if (c.get_name() == "Signature") {
      if (assinatura != nullptr) return nao_confere(stack, "mais de uma assinatura");
      assinatura = &c;
    }
  }
  if (alvo == nullptr) return nao_confere(stack, assinado);
  if (assinatura == nullptr || assinatura->get_namespace_uri() != dsig) return nao_confere(stack, "Signature");
  for (const auto& c : raiz.get_children())
    if (c.is_element() && &c != assinatura && contem(c, {"Signature", raiz.get_name(), assinado}))
      return nao_confere(stack, "elemento assinado dentro de " + c.get_name());

  std::vector<const xml::element*> sig, info, ref, transformacoes;
  if (!filhos_exatos(*assinatura, {"SignedInfo", "SignatureValue", "KeyInfo"}, sig))
    return nao_confere(stack, "Signature: SignedInfo, SignatureValue e KeyInfo");
  if (!filhos_exatos(*sig[0], {"CanonicalizationMethod", "SignatureMethod", "Reference"}, info))
    return nao_confere(stack, "SignedInfo: uma única referência");
  if (!algoritmo_e(info[0], c14n_uri)) return nao_confere(stack, "CanonicalizationMethod");
  if (!algoritmo_e(info[1], dsig + "rsa-sha1")) return nao_confere(stack, "SignatureMethod");
  const xml::attribute* id = atributo(alvo, "Id");
  const xml::attribute* uri = atributo(info[2], "URI");
  if (id == nullptr || id->get_value().empty() || uri == nullptr || uri->get_value() != "#" + id->get_value())
    return nao_confere(stack, std::string("Reference/@URI não é o Id de ") + assinado);
  if (!filhos_exatos(*info[2], {"Transforms", "DigestMethod", "DigestValue"}, ref))
    return nao_confere(stack, "Reference");
  if (!filhos_exatos(*ref[0], {"Transform", "Transform"}, transformacoes) ||
      !algoritmo_e(transformacoes[0], dsig + "enveloped-signature") || !algoritmo_e(transformacoes[1], c14n_uri))
    return nao_confere(stack, "Transforms");
  if (!algoritmo_e(ref[1], dsig + "sha1")) return nao_confere(stack, "DigestMethod");
  const xml::element* certificado = sig[2]->find_path({"X509Data", "X509Certificate"});
  if (certificado == nullptr) return nao_confere(stack, "X509Certificate");

  // Both canonical forms come from the tree that is checked, the same one
  // the caller keeps.
  // Without memory for them nothing is said of the signature.
  auto doc = xml::detail::para_libxml2(raiz);
  if (!doc) {
    res::push<xml::document_result_category, 7>(stack);
    return false;
  }
  xmlNode* raiz_libxml2 = xmlDocGetRootElement(doc.get());
  xmlNode* no_alvo = filho_unico(raiz_libxml2, assinado);
  xmlNode* no_info = filho_unico(filho_unico(raiz_libxml2, "Signature"), "SignedInfo");
  std::string canonico, canonico_info;
  if (no_alvo == nullptr || no_info == nullptr || !xml::detail::c14n(doc.get(), no_alvo, canonico, stack) ||
      !xml::detail::c14n(doc.get(), no_info, canonico_info, stack))
    return xml::falta_de_memoria(stack) ? false : nao_confere(stack, "forma canônica");
  const std::string calculado = cripto::to_base64(cripto::digest(canonico, cripto::digest_algorithm::sha1));
  if (sem_espacos(ref[2]->get_text()) != calculado) return nao_confere(stack, "DigestValue difere do calculado");

  res::stack local;
  const auto der = cripto::from_base64(certificado->get_text(), local);
  const auto x509 = local.failed() ? cripto::x509_certificate() : cripto::x509_certificate::from_der(der, local);
  if (local.failed() || x509.is_empty()) return nao_confere(stack, "X509Certificate ilegível");
  const auto valor = cripto::from_base64(sig[1]->get_text(), local);
  if (local.failed()) return nao_confere(stack, "SignatureValue ilegível");
  if (!x509.verify(canonico_info, valor, cripto::digest_algorithm::sha1))
    return nao_confere(stack, "SignatureValue difere do calculado");
  digest = calculado;
  return true;
}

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
