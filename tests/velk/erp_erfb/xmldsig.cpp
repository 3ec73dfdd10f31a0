#include "xmldsig.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>

namespace tovra::test::xmldsig {

namespace {

void iniciar() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    xmlInitParser();
    xmlSecInit();
    xmlSecCryptoAppInit(nullptr);
    xmlSecCryptoInit();
    xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
  });
}

xmlNode* procurar(xmlNode* no, const char* nome) {
  for (xmlNode* c = no; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>(nome))) return c;
    if (xmlNode* r = procurar(c->children, nome)) return r;
  }
  return nullptr;
}

}  // namespace

bool verificar(const std::string& xml, const std::string& certificado_pem, const char* elemento_id,
               std::string& motivo) {
  iniciar();
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (doc == nullptr) {
    motivo = "xml";
    return false;
  }
  bool ok = false;
  xmlNode* alvo = procurar(xmlDocGetRootElement(doc), elemento_id);
  xmlAttr* id = alvo ? xmlHasProp(alvo, reinterpret_cast<const xmlChar*>("Id")) : nullptr;
  xmlNode* assinatura = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
  if (id == nullptr || assinatura == nullptr) {
    motivo = "sem Id ou Signature";
  } else {
    xmlChar* valor = xmlNodeListGetString(doc, id->children, 1);
    xmlAddID(nullptr, doc, valor, id);
    xmlFree(valor);
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey =
        xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(certificado_pem.data()),
                                     certificado_pem.size(), xmlSecKeyDataFormatCertPem, nullptr, nullptr, nullptr);
    if (ctx->signKey == nullptr) {
      motivo = "certificado";
    } else if (xmlSecDSigCtxVerify(ctx, assinatura) < 0) {
      motivo = "falha ao verificar";
    } else {
      ok = ctx->status == xmlSecDSigStatusSucceeded;
      if (!ok) motivo = "assinatura não confere";
    }
    xmlSecDSigCtxDestroy(ctx);
  }
  xmlFreeDoc(doc);
  return ok;
}

}  // namespace tovra::test::xmldsig
