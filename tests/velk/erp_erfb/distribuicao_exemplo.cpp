#include "distribuicao_exemplo.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <xmlsec/base64.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "nfe_exemplo.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/carta_correcao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/xml/document.h"
#include "velk/xml/schema.h"

namespace tovra::test::nfe {

namespace {

namespace core = velk::core::v6;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace xml = velk::xml::v6;
using core::result::stack;

std::string str(const core::byte_array& b) { return std::string(b.chars(), b.size()); }

const core::datetime quando(core::date(10, 5, 2024), core::time(10, 30, 15), -10800);

const char* const ns_dsig = "http://www.w3.org/2000/09/xmldsig#";

}  // namespace

const velk::cryptography::v6::pkcs12& certificado() {
  static const velk::cryptography::v6::pkcs12 p = [] {
    stack s;
    return velk::cryptography::v6::pkcs12::from_byte_array(tovra::test::certificates::make().pkcs12, "1234", s);
  }();
  return p;
}

std::string texto(const xml::element& e) {
  stack s;
  xml::document d;
  d.append_node(e, s);
  return str(d.save(s));
}

std::string sem_declaracao(const std::string& t) { return t.substr(t.find("?>") + 2); }

erfb::chave_acesso chave(std::uint32_t numero, erfb::modelo m) { return chave({.modelo = m, .numero = numero}); }

std::string nfe_assinada(std::uint32_t numero, erfb::modelo m) {
  stack s;
  auto d = req::documento_fiscal::from_xml(documento({.modelo = m, .numero = numero}), s);
  d.assinar(certificado(), s);
  return s.failed() ? std::string() : texto(d.get_xml());
}

std::string protocolo(const erfb::chave_acesso& k, int codigo_status, const std::string& motivo) {
  std::string digest = "aWpBMlDjIlWUn2ALNSdwzLi2ntE=";
  for (const auto m : {erfb::modelo::nfe, erfb::modelo::nfce}) {
    if (!(chave(k.get_numero(), m) == k)) continue;
    stack s;
    xml::document d;
    if (d.load(nfe_assinada(k.get_numero(), m), s))
      if (const auto* v = d.get_root()->find_path({"Signature", "SignedInfo", "Reference", "DigestValue"}))
        digest = v->get_text();
  }
  return "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><protNFe versao=\"4.00\">"
         "<infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
         k.to_string() +
         "</chNFe><dhRecbto>2024-05-07T10:31:02-03:00</dhRecbto><nProt>135240000123456</nProt>"
         "<digVal>" +
         digest + "</digVal><cStat>" + std::to_string(codigo_status) + "</cStat><xMotivo>" + motivo +
         "</xMotivo></infProt></protNFe></retConsReciNFe>";
}

std::string evento_assinado(const erfb::chave_acesso& k, bool carta) {
  stack s;
  req::evento e;
  if (carta) {
    e = req::evento::from_data(req::carta_correcao::from_data("Correcao do endereco do destinatario", s), k,
                               erfb::ambiente::homologacao, quando, 1, s);
  } else {
    e = req::evento::from_data(
        req::cancelamento::from_data("Cancelamento por erro de digitacao", 135240000123456ULL, s), k,
        erfb::ambiente::homologacao, quando, s);
  }
  e.assinar(certificado(), s);
  return s.failed() ? std::string() : texto(e.get_xml());
}

std::string env_evento(const std::string& evento) {
  return "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>" +
         sem_declaracao(evento) + "</envEvento>";
}

std::string ret_evento(const erfb::chave_acesso& k, const char* tipo) {
  return std::string(
             "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000011\"><tpAmb>2</tpAmb>"
             "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
             "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>") +
         k.to_string() + "</chNFe><tpEvento>" + tipo +
         "</tpEvento><xEvento>Registrado</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>2024-05-10T10:31:00-03:00</dhRegEvento><nProt>135240000000001</nProt></infEvento></retEvento>";
}

std::string ret_lote(const std::string& eventos) {
  return "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
         "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
         "<xMotivo>Lote de evento processado</xMotivo>" +
         eventos + "</retEnvEvento>";
}

std::string validar(const core::byte_array& bytes, const std::string& arquivo) {
  static std::mutex trava;
  static std::map<std::string, xml::schema> schemas;
  std::lock_guard<std::mutex> guarda(trava);
  auto it = schemas.find(arquivo);
  if (it == schemas.end()) {
    xml::schema sc;
    stack s;
    if (!sc.load((tovra::test::schemas_dir() / arquivo).string(), s)) return "schema não carregou";
    it = schemas.emplace(arquivo, std::move(sc)).first;
  }
  stack s;
  xml::document d;
  if (!d.load(bytes, s)) return "não carrega";
  if (it->second.validate(d, s)) return {};
  std::string m = s.get_message();
  for (const auto& a : s.get_argument_range()) m += " " + a.get_value();
  return m;
}

std::string verificar_assinaturas(const core::byte_array& bytes) {
  static std::once_flag inicio;
  static bool pronto = false;
  std::call_once(inicio, [] {
    pronto = xmlSecInit() >= 0 && xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0;
    xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
  });
  if (!pronto) return "xmlsec não iniciou";
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(bytes.chars(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
  if (!doc) return "não é XML";
  std::vector<xmlNode*> assinaturas;
  std::vector<xmlNode*> pilha{xmlDocGetRootElement(doc.get())};
  while (!pilha.empty()) {
    xmlNode* n = pilha.back();
    pilha.pop_back();
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (xmlStrEqual(c->name, BAD_CAST "Signature") && c->ns && xmlStrEqual(c->ns->href, BAD_CAST ns_dsig))
        assinaturas.push_back(c);
      else
        pilha.push_back(c);
    }
  }
  if (assinaturas.empty()) return "sem assinatura";
  for (xmlNode* sig : assinaturas) {
    // The signed element is the one before the signature; its Id is what
    // the reference names.
    xmlNode* assinado = sig->prev;
    while (assinado && assinado->type != XML_ELEMENT_NODE) assinado = assinado->prev;
    if (assinado == nullptr) return "assinatura sem elemento assinado";
    xmlAttr* id = xmlHasProp(assinado, BAD_CAST "Id");
    if (id == nullptr) return "elemento assinado sem Id";
    xmlChar* valor = xmlNodeListGetString(doc.get(), id->children, 1);
    if (xmlGetID(doc.get(), valor) == nullptr) xmlAddID(nullptr, doc.get(), valor, id);
    xmlFree(valor);
    xmlNode* cert = xmlSecFindNode(sig, BAD_CAST "X509Certificate", BAD_CAST ns_dsig);
    if (cert == nullptr) return "certificado ausente";
    xmlChar* b64 = xmlNodeGetContent(cert);
    std::string limpo;
    for (const xmlChar* p = b64; p && *p; ++p)
      if (*p != '\n' && *p != '\r' && *p != ' ' && *p != '\t') limpo += static_cast<char>(*p);
    xmlFree(b64);
    std::vector<xmlSecByte> der(limpo.size());
    xmlSecSize tamanho = 0;
    if (xmlSecBase64Decode_ex(BAD_CAST limpo.c_str(), der.data(), der.size(), &tamanho) < 0)
      return "certificado ilegível";
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey =
        xmlSecCryptoAppKeyLoadMemory(der.data(), tamanho, xmlSecKeyDataFormatCertDer, nullptr, nullptr, nullptr);
    const bool ok =
        ctx->signKey != nullptr && xmlSecDSigCtxVerify(ctx, sig) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    if (!ok) return "assinatura difere do calculado";
  }
  return {};
}

}  // namespace tovra::test::nfe
