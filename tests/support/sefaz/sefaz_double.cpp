#include "support/sefaz/sefaz_double.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tovra::test::sefaz {

namespace {

constexpr const char* ns_nfe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* ns_soap12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* ns_dsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::size_t tamanho_maximo = 2 * 1024 * 1024;

struct descricao {
  const char* caminho;
  const char* ns;
  const char* operacao;
  const char* raiz;
  const char* esquema;
  const char* esquema_resposta;
};

const descricao& descrever(servico s) {
  static const descricao tabela[] = {
      {"/ws/NFeAutorizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4", "nfeAutorizacaoLote",
       "enviNFe", "enviNFe_v4.00.xsd", "retEnviNFe_v4.00.xsd"},
      {"/ws/NFeRetAutorizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4",
       "nfeRetAutorizacaoLote", "consReciNFe", "consReciNFe_v4.00.xsd", "retConsReciNFe_v4.00.xsd"},
      {"/ws/NFeRecepcaoEvento4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4",
       "nfeRecepcaoEvento", "envEvento", "envEvento_v1.00.xsd", "retEnvEvento_v1.00.xsd"},
      {"/ws/NFeInutilizacao4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4", "nfeInutilizacaoNF",
       "inutNFe", "inutNFe_v4.00.xsd", "retInutNFe_v4.00.xsd"},
      {"/ws/NFeConsultaProtocolo4.asmx", "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4",
       "nfeConsultaNF", "consSitNFe", "consSitNFe_v4.00.xsd", "retConsSitNFe_v4.00.xsd"},
  };
  return tabela[static_cast<int>(s)];
}

// ---- certificates --------------------------------------------------------

struct chave_deleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct x509_deleter {
  void operator()(X509* c) const { X509_free(c); }
};
using chave_ptr = std::unique_ptr<EVP_PKEY, chave_deleter>;
using x509_ptr = std::unique_ptr<X509, x509_deleter>;

std::string para_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  std::string s(dados, static_cast<std::size_t>(n));
  BIO_free(bio);
  return s;
}

void extensao(X509* cert, X509* emissor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor)) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

x509_ptr novo_certificado(const std::string& cn, EVP_PKEY* chave, long serial) {
  X509* c = X509_new();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 30L * 86400);
  X509_set_pubkey(c, chave);
  X509_NAME* nome = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  return x509_ptr(c);
}

chave_ptr nova_chave() {
  EVP_PKEY* k = EVP_RSA_gen(2048);
  if (k == nullptr) throw std::runtime_error("sefaz double: RSA key generation failed");
  return chave_ptr(k);
}

// ---- XML helpers ---------------------------------------------------------

struct doc_deleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using doc_ptr = std::unique_ptr<xmlDoc, doc_deleter>;

bool eh(const xmlNode* n, const char* nome, const char* ns = ns_nfe) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST nome) && n->ns != nullptr &&
         xmlStrEqual(n->ns->href, BAD_CAST ns);
}

xmlNode* primeiro_elemento(xmlNode* n) {
  for (; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

xmlNode* filho(xmlNode* pai, const char* nome, const char* ns = ns_nfe) {
  if (pai == nullptr) return nullptr;
  for (xmlNode* c = pai->children; c != nullptr; c = c->next)
    if (eh(c, nome, ns)) return c;
  return nullptr;
}

std::vector<xmlNode*> filhos(xmlNode* pai, const char* nome, const char* ns = ns_nfe) {
  std::vector<xmlNode*> r;
  if (pai == nullptr) return r;
  for (xmlNode* c = pai->children; c != nullptr; c = c->next)
    if (eh(c, nome, ns)) r.push_back(c);
  return r;
}

std::string texto(xmlNode* n) {
  if (n == nullptr) return {};
  xmlChar* t = xmlNodeGetContent(n);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  return s;
}

std::string texto_filho(xmlNode* pai, const char* nome) { return texto(filho(pai, nome)); }

std::string atributo(xmlNode* n, const char* nome) {
  xmlChar* v = xmlGetProp(n, BAD_CAST nome);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

std::string serializar(xmlDoc* doc, xmlNode* n) {
  xmlBuffer* buf = xmlBufferCreate();
  xmlNodeDump(buf, doc, n, 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return s;
}

std::string escapar(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

std::string tag(const char* nome, const std::string& valor) {
  return std::string("<") + nome + ">" + escapar(valor) + "</" + nome + ">";
}

int para_int(const std::string& s) {
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(s);
}

std::string agora() {
  std::time_t t = std::time(nullptr) - 3 * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return buf;
}

void iniciar_bibliotecas() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
      throw std::runtime_error("sefaz double: xmlsec initialisation failed");
    xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
  });
}

// Key fields of an access key: 2 cUF, 4 AAMM, 14 CNPJ, 2 mod, 3 serie, 9 nNF, 1 tpEmis, 8 cNF, 1 cDV.
struct campos_chave {
  std::string cnpj;
  int modelo = -1;
  int serie = -1;
  int numero = -1;
};

campos_chave ler_chave(const std::string& chave) {
  campos_chave c;
  if (chave.size() != 44) return c;
  c.cnpj = chave.substr(6, 14);
  c.modelo = para_int(chave.substr(20, 2));
  c.serie = para_int(chave.substr(22, 3));
  c.numero = para_int(chave.substr(25, 9));
  return c;
}

struct resposta_http {
  int status = 200;
  std::string corpo;
  bool reset = false;
  std::chrono::milliseconds atraso{0};
};

std::string envelope(servico s, const std::string& conteudo) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + ns_soap12 +
         "\"><soap:Body><nfeResultMsg xmlns=\"" + descrever(s).ns + "\">" + conteudo +
         "</nfeResultMsg></soap:Body></soap:Envelope>";
}

std::string falha_soap(const char* codigo, const std::string& motivo) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + ns_soap12 +
         "\"><soap:Body><soap:Fault><soap:Code><soap:Value>" + codigo +
         "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt\">" + escapar(motivo) +
         "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

}  // namespace

const char* caminho(servico s) { return descrever(s).caminho; }
const char* namespace_wsdl(servico s) { return descrever(s).ns; }
std::string acao(servico s) { return std::string(descrever(s).ns) + "/" + descrever(s).operacao; }

struct sefaz_double::estado {
  opcoes op;
  chave_ptr chave_ca;
  x509_ptr ca;
  chave_ptr chave_servidor;
  x509_ptr servidor;
  chave_ptr chave_cliente;
  mutable long proximo_serial = 10;
  std::unique_ptr<httplib::SSLServer> http;

  mutable std::mutex mutex;
  std::condition_variable parar_cv;
  bool parando = false;
  std::vector<regra> regras;
  std::vector<requisicao> vistas;
  std::vector<std::string> falhas;

  std::mutex mutex_esquemas;
  std::map<std::string, xmlSchema*> esquemas;

  struct autorizada {
    std::string chave;
    int status = 100;
    std::string nprot;
    std::string dh;
    std::string prot_xml;
    bool cancelada = false;
    std::vector<std::pair<std::string, int>> eventos;  // tpEvento, nSeqEvento
    std::vector<std::string> proc_eventos;              // procEventoNFe texts
  };
  std::map<std::string, autorizada> notas;
  struct inutilizacao {
    std::string cnpj;
    int modelo, serie, ano, inicio, fim;
    std::string nprot;
  };
  std::vector<inutilizacao> inutilizacoes;
  struct lote {
    std::vector<std::string> protocolos;
    int em_processamento = 0;
  };
  std::map<std::string, lote> lotes;
  std::uint64_t proximo_protocolo = 135260000000001;
  std::uint64_t proximo_recibo = 351000000000001;

  ~estado() {
    for (auto& [nome, esquema] : esquemas) xmlSchemaFree(esquema);
  }

  std::string nprot() { return std::to_string(proximo_protocolo++); }

  // ---- validation --------------------------------------------------------

  // Every schema the double uses, read once; a missing one is a set-up error.
  void carregar_esquemas() {
    std::vector<std::string> arquivos = {"envEventoCancNFe_v1.00.xsd", "envEventoCancSubst_v1.00.xsd",
                                         "envCCe_v1.00.xsd"};
    for (servico s : {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao,
                      servico::consulta}) {
      arquivos.push_back(descrever(s).esquema);
      arquivos.push_back(descrever(s).esquema_resposta);
    }
    for (const auto& arquivo : arquivos) {
      std::string caminho = op.schemas_dir + "/" + arquivo;
      xmlSchemaParserCtxt* pc = xmlSchemaNewParserCtxt(caminho.c_str());
      xmlSchemaSetParserStructuredErrors(pc, [](void*, xmlError*) {}, nullptr);
      xmlSchema* esquema = xmlSchemaParse(pc);
      xmlSchemaFreeParserCtxt(pc);
      if (esquema == nullptr) throw std::runtime_error("sefaz double: cannot read schema " + caminho);
      esquemas[arquivo] = esquema;
    }
  }

  // Empty when the node validates against the schema file; else the reason.
  std::string validar(xmlNode* raiz, const std::string& arquivo) {
    std::lock_guard<std::mutex> lock(mutex_esquemas);
    xmlSchema* esquema = esquemas.at(arquivo);
    // Validate a copy as its own document so the root is what the schema declares.
    doc_ptr copia(xmlNewDoc(BAD_CAST "1.0"));
    xmlDocSetRootElement(copia.get(), xmlDocCopyNode(raiz, copia.get(), 1));
    xmlSchemaValidCtxt* vc = xmlSchemaNewValidCtxt(esquema);
    std::string erro;
    xmlSchemaSetValidStructuredErrors(
        vc,
        [](void* ctx, xmlError* e) {
          auto* s = static_cast<std::string*>(ctx);
          if (s->empty() && e && e->message) *s = e->message;
        },
        &erro);
    int r = xmlSchemaValidateDoc(vc, copia.get());
    xmlSchemaFreeValidCtxt(vc);
    if (r != 0 && erro.empty()) erro = "documento não confere com o esquema";
    while (!erro.empty() && (erro.back() == '\n')) erro.pop_back();
    return r == 0 ? std::string() : erro;
  }

  // Verifies every Signature in the node: its Reference names the sibling
  // element before it, the signer's certificate was issued by the CA, and
  // the digest and signature value are right. Empty when all verify.
  std::string verificar_assinaturas(xmlDoc* doc, xmlNode* raiz, bool obrigatoria) {
    std::vector<xmlNode*> assinaturas;
    std::vector<xmlNode*> pilha{raiz};
    while (!pilha.empty()) {
      xmlNode* n = pilha.back();
      pilha.pop_back();
      for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (eh(c, "Signature", ns_dsig)) assinaturas.push_back(c);
        else pilha.push_back(c);
      }
    }
    if (assinaturas.empty()) return obrigatoria ? "sem assinatura" : "";
    for (xmlNode* sig : assinaturas) {
      xmlNode* assinado = sig->prev;
      while (assinado && assinado->type != XML_ELEMENT_NODE) assinado = assinado->prev;
      if (assinado == nullptr) return "assinatura sem elemento assinado";
      xmlAttr* id = xmlHasProp(assinado, BAD_CAST "Id");
      if (id == nullptr) return "elemento assinado sem Id";
      std::string valor_id = atributo(assinado, "Id");
      xmlNode* signed_info = filho(sig, "SignedInfo", ns_dsig);
      xmlNode* referencia = filho(signed_info, "Reference", ns_dsig);
      if (referencia == nullptr || atributo(referencia, "URI") != "#" + valor_id)
        return "a referência não aponta para o elemento assinado";
      if (xmlGetID(doc, BAD_CAST valor_id.c_str()) == nullptr) xmlAddID(nullptr, doc, BAD_CAST valor_id.c_str(), id);

      xmlNode* cert_no = filho(filho(filho(sig, "KeyInfo", ns_dsig), "X509Data", ns_dsig), "X509Certificate", ns_dsig);
      std::string b64;
      for (char c : texto(cert_no))
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') b64 += c;
      std::vector<unsigned char> der(b64.size());
      int n = EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                              static_cast<int>(b64.size()));
      if (b64.empty() || n <= 0) return "certificado ausente";
      while (!b64.empty() && b64.back() == '=') {
        b64.pop_back();
        --n;
      }
      const unsigned char* p = der.data();
      x509_ptr cert(d2i_X509(nullptr, &p, n));
      if (!cert) return "certificado ilegível";
      X509_STORE* loja = X509_STORE_new();
      X509_STORE_add_cert(loja, ca.get());
      X509_STORE_CTX* vctx = X509_STORE_CTX_new();
      X509_STORE_CTX_init(vctx, loja, cert.get(), nullptr);
      bool confiavel = X509_verify_cert(vctx) == 1;
      X509_STORE_CTX_free(vctx);
      X509_STORE_free(loja);
      if (!confiavel) return "certificado não emitido pela AC";

      xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
      ctx->signKey = xmlSecCryptoAppKeyLoadMemory(der.data(), static_cast<xmlSecSize>(n), xmlSecKeyDataFormatCertDer,
                                                  nullptr, nullptr, nullptr);
      bool ok = ctx->signKey != nullptr && xmlSecDSigCtxVerify(ctx, sig) >= 0 &&
                ctx->status == xmlSecDSigStatusSucceeded;
      xmlSecDSigCtxDestroy(ctx);
      if (!ok) return "assinatura difere do calculado";
    }
    return "";
  }

  // ---- rules -------------------------------------------------------------

  cenario escolher(servico s, const std::string& chave, const std::string& cnpj, int serie, int numero) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = regras.rbegin(); it != regras.rend(); ++it) {
      regra& r = *it;
      if (r.vezes == 0) continue;
      if (r.servico && *r.servico != s) continue;
      if (r.chave && *r.chave != chave) continue;
      if (r.cnpj && *r.cnpj != cnpj) continue;
      if (r.serie && *r.serie != serie) continue;
      if (r.numero && *r.numero != numero) continue;
      if (r.vezes > 0) --r.vezes;
      return r.acao;
    }
    return {};
  }

  // ---- answers -----------------------------------------------------------

  std::string cabecalho(int cstat, const std::string& motivo) {
    return tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) + tag("cStat", std::to_string(cstat)) +
           tag("xMotivo", motivo);
  }

  std::string resposta_simples(servico s, int cstat, const std::string& motivo, const std::string& extra = "") {
    const std::string cuf = std::to_string(op.cuf);
    switch (s) {
      case servico::autorizacao:
        return "<retEnviNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + cabecalho(cstat, motivo) +
               tag("cUF", cuf) + tag("dhRecbto", agora()) + extra + "</retEnviNFe>";
      case servico::ret_autorizacao:
        return "<retConsReciNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + tag("tpAmb", "2") +
               tag("verAplic", op.ver_aplic) + tag("nRec", extra.empty() ? "000000000000000" : extra) +
               tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) + tag("cUF", cuf) +
               tag("dhRecbto", agora()) + "</retConsReciNFe>";
      case servico::evento:
        return "<retEnvEvento xmlns=\"" + std::string(ns_nfe) + "\" versao=\"1.00\">" +
               tag("idLote", extra.empty() ? "0" : extra) + tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) +
               tag("cOrgao", cuf) + tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) +
               "</retEnvEvento>";
      case servico::inutilizacao:
        return "<retInutNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\"><infInut>" +
               cabecalho(cstat, motivo) + tag("cUF", cuf) + tag("dhRecbto", agora()) + "</infInut></retInutNFe>";
      case servico::consulta:
        return "<retConsSitNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + cabecalho(cstat, motivo) +
               tag("cUF", cuf) + tag("dhRecbto", agora()) + tag("chNFe", extra.empty() ? std::string(44, '0') : extra) +
               "</retConsSitNFe>";
    }
    return {};
  }

  std::string protocolo(const std::string& chave, int cstat, const std::string& motivo, const std::string& nprot,
                        const std::string& dh, const std::string& digval) {
    return "<protNFe versao=\"4.00\"><infProt>" + tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) +
           tag("chNFe", chave) + tag("dhRecbto", dh) + (nprot.empty() ? "" : tag("nProt", nprot)) +
           (digval.empty() ? "" : tag("digVal", digval)) + tag("cStat", std::to_string(cstat)) +
           tag("xMotivo", motivo) + "</infProt></protNFe>";
  }

  struct resultado {
    int cstat = 0;
    std::string xml;
    cenario c;
  };

  // One NFe of a batch: its protocol, remembering what it authorised or denied.
  std::string processar_nfe(xmlNode* nfe, const cenario& c) {
    xmlNode* inf = filho(nfe, "infNFe");
    std::string id = atributo(inf, "Id");
    std::string chave = id.size() == 47 ? id.substr(3) : id;
    std::string digval = texto(filho(filho(filho(filho(nfe, "Signature", ns_dsig), "SignedInfo", ns_dsig), "Reference",
                                           ns_dsig),
                                     "DigestValue", ns_dsig));
    std::string dh = agora();
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = notas.find(chave); it != notas.end()) {
      return protocolo(chave, 204,
                       "Rejeição: Duplicidade de NF-e [nProt:" + it->second.nprot + "][dhAut:" + it->second.dh + "]",
                       "", dh, digval);
    }
    campos_chave k = ler_chave(chave);
    for (const auto& [outra, nota] : notas) {
      campos_chave o = ler_chave(outra);
      if (o.cnpj == k.cnpj && o.modelo == k.modelo && o.serie == k.serie && o.numero == k.numero)
        return protocolo(chave, 539,
                         "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso [chNFe: " + outra +
                             "][nProt:" + nota.nprot + "][dhAut:" + nota.dh + "]",
                         "", dh, digval);
    }
    for (const auto& inut : inutilizacoes) {
      if (inut.cnpj == k.cnpj && inut.modelo == k.modelo && inut.serie == k.serie && k.numero >= inut.inicio &&
          k.numero <= inut.fim)
        return protocolo(chave, 206, "Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ", "", dh, digval);
    }
    if (c.t == cenario::tipo::rejeitar)
      return protocolo(chave, c.codigo, c.motivo.empty() ? "Rejeição" : c.motivo, "", dh, digval);
    int cstat = 100;
    std::string motivo = "Autorizado o uso da NF-e";
    if (c.t == cenario::tipo::denegar) {
      cstat = c.codigo ? c.codigo : 110;
      motivo = cstat == 301   ? "Uso Denegado: Irregularidade fiscal do emitente"
               : cstat == 302 ? "Uso Denegado: Irregularidade fiscal do destinatário"
                              : "Uso Denegado";
    }
    autorizada a;
    a.chave = chave;
    a.status = cstat;
    a.nprot = nprot();
    a.dh = dh;
    a.prot_xml = protocolo(chave, cstat, motivo, a.nprot, dh, digval);
    notas[chave] = a;
    return a.prot_xml;
  }

  resultado autorizar(xmlNode* envi) {
    std::vector<xmlNode*> nfes = filhos(envi, "NFe");
    std::string chave0 = nfes.empty() ? "" : atributo(filho(nfes[0], "infNFe"), "Id");
    if (chave0.size() == 47) chave0 = chave0.substr(3);
    campos_chave k = ler_chave(chave0);
    cenario c = escolher(servico::autorizacao, chave0, k.cnpj, k.serie, k.numero);
    resultado r{0, {}, c};
    if (auto especial = resposta_de_servico(servico::autorizacao, c)) {
      r.cstat = especial->first;
      r.xml = especial->second;
      return r;
    }
    bool sincrono = texto_filho(envi, "indSinc") == "1" && nfes.size() == 1 && c.t != cenario::tipo::assincrono;
    std::vector<std::string> protocolos;
    for (xmlNode* nfe : nfes) {
      std::string id = atributo(filho(nfe, "infNFe"), "Id");
      std::string ch = id.size() == 47 ? id.substr(3) : id;
      campos_chave kk = ler_chave(ch);
      cenario cn = nfe == nfes[0] ? c : escolher(servico::autorizacao, ch, kk.cnpj, kk.serie, kk.numero);
      protocolos.push_back(processar_nfe(nfe, cn));
    }
    if (sincrono) {
      r.cstat = 104;
      r.xml = resposta_simples(servico::autorizacao, 104, "Lote processado", protocolos[0]);
      return r;
    }
    std::lock_guard<std::mutex> lock(mutex);
    std::string nrec = std::to_string(proximo_recibo++);
    lotes[nrec] = lote{protocolos, c.t == cenario::tipo::assincrono ? c.consultas_em_processamento : 0};
    r.cstat = 103;
    r.xml = resposta_simples(servico::autorizacao, 103, "Lote recebido com sucesso",
                             "<infRec>" + tag("nRec", nrec) + tag("tMed", "1") + "</infRec>");
    return r;
  }

  resultado consultar_recibo(xmlNode* cons) {
    std::string nrec = texto_filho(cons, "nRec");
    cenario c = escolher(servico::ret_autorizacao, "", "", -1, -1);
    resultado r{0, {}, c};
    if (auto especial = resposta_de_servico(servico::ret_autorizacao, c)) {
      r.cstat = especial->first;
      r.xml = especial->second;
      return r;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = lotes.find(nrec);
    auto montar = [&](int cstat, const std::string& motivo, const std::string& protocolos) {
      return "<retConsReciNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + tag("tpAmb", "2") +
             tag("verAplic", op.ver_aplic) + tag("nRec", nrec) + tag("cStat", std::to_string(cstat)) +
             tag("xMotivo", motivo) + tag("cUF", std::to_string(op.cuf)) + tag("dhRecbto", agora()) + protocolos +
             "</retConsReciNFe>";
    };
    if (it == lotes.end()) {
      r.cstat = 106;
      r.xml = montar(106, "Lote não localizado", "");
    } else if (it->second.em_processamento > 0) {
      --it->second.em_processamento;
      r.cstat = 105;
      r.xml = montar(105, "Lote em processamento", "");
    } else {
      std::string protocolos;
      for (const auto& p : it->second.protocolos) protocolos += p;
      r.cstat = 104;
      r.xml = montar(104, "Lote processado", protocolos);
    }
    return r;
  }

  std::string ret_evento(int cstat, const std::string& motivo, const std::string& chave, const std::string& tp,
                         const std::string& xevento, const std::string& nseq, const std::string& nprot) {
    return "<retEvento versao=\"1.00\"><infEvento>" + tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) + tag("cOrgao", std::to_string(op.cuf)) +
           tag("cStat", std::to_string(cstat)) + tag("xMotivo", motivo) + tag("chNFe", chave) + tag("tpEvento", tp) +
           (xevento.empty() ? "" : tag("xEvento", xevento)) + tag("nSeqEvento", nseq) +
           tag("dhRegEvento", agora()) + (nprot.empty() ? "" : tag("nProt", nprot)) + "</infEvento></retEvento>";
  }

  resultado registrar_eventos(xmlDoc* doc, xmlNode* env) {
    std::vector<xmlNode*> eventos = filhos(env, "evento");
    std::string id_lote = texto_filho(env, "idLote");
    resultado r{0, {}, {}};
    std::string respostas;
    for (std::size_t i = 0; i < eventos.size(); ++i) {
      xmlNode* inf = filho(eventos[i], "infEvento");
      std::string chave = texto_filho(inf, "chNFe");
      std::string tp = texto_filho(inf, "tpEvento");
      std::string nseq = texto_filho(inf, "nSeqEvento");
      std::string cnpj = texto_filho(inf, "CNPJ");
      campos_chave k = ler_chave(chave);
      cenario c = escolher(servico::evento, chave, cnpj, k.serie, k.numero);
      if (i == 0) {
        r.c = c;
        if (auto especial = resposta_de_servico(servico::evento, c)) {
          r.cstat = especial->first;
          r.xml = especial->second;
          return r;
        }
      }
      xmlNode* det = filho(inf, "detEvento");
      std::string xevento = texto_filho(det, "descEvento");
      std::lock_guard<std::mutex> lock(mutex);
      auto it = notas.find(chave);
      int cstat = 0;
      std::string motivo;
      std::string protocolo_evento;
      bool cancelamento = tp == "110111" || tp == "110112";
      if (c.t == cenario::tipo::rejeitar) {
        cstat = c.codigo;
        motivo = c.motivo.empty() ? "Rejeição" : c.motivo;
      } else if (it != notas.end() &&
                 std::find(it->second.eventos.begin(), it->second.eventos.end(),
                           std::make_pair(tp, para_int(nseq))) != it->second.eventos.end()) {
        cstat = 573;
        motivo = "Rejeição: Duplicidade de evento";
      } else if (cancelamento && it == notas.end()) {
        cstat = 217;
        motivo = "Rejeição: NF-e não consta na base de dados da SEFAZ";
      } else if (cancelamento && it->second.cancelada) {
        cstat = 218;
        motivo = "Rejeição: NF-e já está cancelada na base de dados da SEFAZ";
      } else if (cancelamento && it->second.status != 100) {
        cstat = 205;
        motivo = "Rejeição: NF-e está denegada na base de dados da SEFAZ";
      } else if (cancelamento && texto_filho(det, "nProt") != it->second.nprot) {
        cstat = 222;
        motivo = "Rejeição: Protocolo de Autorização de Uso difere do cadastrado";
      } else if (it == notas.end()) {
        cstat = 136;
        motivo = "Evento registrado, mas não vinculado a NF-e";
        protocolo_evento = nprot();
      } else {
        cstat = cancelamento && c.t == cenario::tipo::fora_prazo ? 155 : 135;
        motivo = cstat == 155 ? "Cancelamento homologado fora de prazo" : "Evento registrado e vinculado a NF-e";
        protocolo_evento = nprot();
      }
      std::string ret = ret_evento(cstat, motivo, chave, tp, xevento, nseq, protocolo_evento);
      if (!protocolo_evento.empty() && it != notas.end()) {
        it->second.eventos.emplace_back(tp, para_int(nseq));
        if (cancelamento) it->second.cancelada = true;
        it->second.proc_eventos.push_back("<procEventoNFe versao=\"1.00\">" + serializar(doc, eventos[i]) + ret +
                                          "</procEventoNFe>");
      }
      respostas += ret;
    }
    r.cstat = 128;
    r.xml = "<retEnvEvento xmlns=\"" + std::string(ns_nfe) + "\" versao=\"1.00\">" + tag("idLote", id_lote) +
            tag("tpAmb", "2") + tag("verAplic", op.ver_aplic) + tag("cOrgao", std::to_string(op.cuf)) +
            tag("cStat", "128") + tag("xMotivo", "Lote de Evento Processado") + respostas + "</retEnvEvento>";
    return r;
  }

  resultado inutilizar(xmlNode* inut) {
    xmlNode* inf = filho(inut, "infInut");
    std::string cnpj = texto_filho(inf, "CNPJ");
    int ano = para_int(texto_filho(inf, "ano"));
    int modelo = para_int(texto_filho(inf, "mod"));
    int serie = para_int(texto_filho(inf, "serie"));
    int inicio = para_int(texto_filho(inf, "nNFIni"));
    int fim = para_int(texto_filho(inf, "nNFFin"));
    cenario c = escolher(servico::inutilizacao, "", cnpj, serie, inicio);
    resultado r{0, {}, c};
    if (auto especial = resposta_de_servico(servico::inutilizacao, c)) {
      r.cstat = especial->first;
      r.xml = especial->second;
      return r;
    }
    std::lock_guard<std::mutex> lock(mutex);
    int cstat = 102;
    std::string motivo = "Inutilização de número homologado";
    std::string protocolo_inut;
    if (c.t == cenario::tipo::rejeitar) {
      cstat = c.codigo;
      motivo = c.motivo.empty() ? "Rejeição" : c.motivo;
    } else {
      for (const auto& i : inutilizacoes) {
        if (i.cnpj != cnpj || i.modelo != modelo || i.serie != serie || i.ano != ano) continue;
        if (i.inicio == inicio && i.fim == fim) {
          cstat = 563;
          motivo = "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização";
          protocolo_inut = i.nprot;
          break;
        }
        if (inicio <= i.fim && i.inicio <= fim) {
          cstat = 241;
          motivo = "Rejeição: Um número da faixa já foi utilizado";
          protocolo_inut = i.nprot;
          break;
        }
      }
      if (cstat == 102) {
        for (const auto& [ch, nota] : notas) {
          campos_chave k = ler_chave(ch);
          if (k.cnpj == cnpj && k.modelo == modelo && k.serie == serie && k.numero >= inicio && k.numero <= fim) {
            cstat = 241;
            motivo = "Rejeição: Um número da faixa já foi utilizado";
            break;
          }
        }
      }
      if (cstat == 102) {
        protocolo_inut = nprot();
        inutilizacoes.push_back({cnpj, modelo, serie, ano, inicio, fim, protocolo_inut});
      }
    }
    r.cstat = cstat;
    r.xml = "<retInutNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\"><infInut>" + cabecalho(cstat, motivo) +
            tag("cUF", std::to_string(op.cuf)) + tag("ano", texto_filho(inf, "ano")) + tag("CNPJ", cnpj) +
            tag("mod", texto_filho(inf, "mod")) + tag("serie", texto_filho(inf, "serie")) +
            tag("nNFIni", texto_filho(inf, "nNFIni")) + tag("nNFFin", texto_filho(inf, "nNFFin")) +
            tag("dhRecbto", agora()) + (protocolo_inut.empty() ? "" : tag("nProt", protocolo_inut)) +
            "</infInut></retInutNFe>";
    return r;
  }

  resultado consultar(xmlNode* cons) {
    std::string chave = texto_filho(cons, "chNFe");
    campos_chave k = ler_chave(chave);
    cenario c = escolher(servico::consulta, chave, k.cnpj, k.serie, k.numero);
    resultado r{0, {}, c};
    if (auto especial = resposta_de_servico(servico::consulta, c)) {
      r.cstat = especial->first;
      r.xml = especial->second;
      return r;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = notas.find(chave);
    int cstat = 217;
    std::string motivo = "Rejeição: NF-e não consta na base de dados da SEFAZ";
    std::string extra;
    if (c.t == cenario::tipo::rejeitar) {
      cstat = c.codigo;
      motivo = c.motivo.empty() ? "Rejeição" : c.motivo;
    } else if (it != notas.end()) {
      const autorizada& a = it->second;
      cstat = a.cancelada ? 101 : a.status;
      motivo = a.cancelada ? "Cancelamento de NF-e homologado"
               : a.status == 100 ? "Autorizado o uso da NF-e"
                                 : "Uso Denegado";
      extra = a.prot_xml;
      for (const auto& p : a.proc_eventos) extra += p;
    }
    r.cstat = cstat;
    r.xml = "<retConsSitNFe xmlns=\"" + std::string(ns_nfe) + "\" versao=\"4.00\">" + cabecalho(cstat, motivo) +
            tag("cUF", std::to_string(op.cuf)) + tag("dhRecbto", agora()) + tag("chNFe", chave) + extra +
            "</retConsSitNFe>";
    return r;
  }

  // The scenarios answered at the service level whatever the message holds.
  std::optional<std::pair<int, std::string>> resposta_de_servico(servico s, const cenario& c) {
    switch (c.t) {
      case cenario::tipo::paralisado: {
        int codigo = c.codigo ? c.codigo : 108;
        return std::make_pair(codigo, resposta_simples(s, codigo,
                                                       codigo == 109 ? "Serviço Paralisado sem Previsão"
                                                                     : "Serviço Paralisado Momentaneamente (curto prazo)"));
      }
      case cenario::tipo::consumo_indevido:
        return std::make_pair(656, resposta_simples(s, 656, "Rejeição: Consumo Indevido"));
      default:
        return std::nullopt;
    }
  }

  // ---- HTTP --------------------------------------------------------------

  resposta_http tratar(servico s, const httplib::Request& req, requisicao& vista) {
    const descricao& d = descrever(s);
    resposta_http resp;
    vista.content_type = req.get_header_value("Content-Type");
    if (vista.content_type.rfind("application/soap+xml", 0) != 0) {
      resp.status = 415;
      return resp;
    }
    auto pos = vista.content_type.find("action=");
    if (pos != std::string::npos) {
      std::string a = vista.content_type.substr(pos + 7);
      if (!a.empty() && a.front() == '"') a = a.substr(1, a.find('"', 1) - 1);
      if (a != acao(s)) {
        resp.status = 500;
        resp.corpo = falha_soap("soap:Sender", "Ação SOAP desconhecida: " + a);
        return resp;
      }
    }
    if (req.body.size() > tamanho_maximo) {
      resp.status = 413;
      return resp;
    }
    doc_ptr doc(xmlReadMemory(req.body.data(), static_cast<int>(req.body.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    xmlNode* env = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!eh(env, "Envelope", ns_soap12)) {
      resp.status = 500;
      resp.corpo = falha_soap("soap:Sender", doc ? "O envelope não é SOAP 1.2" : "XML mal formado");
      return resp;
    }
    xmlNode* dados = primeiro_elemento(filho(env, "Body", ns_soap12) ? filho(env, "Body", ns_soap12)->children : nullptr);
    if (!eh(dados, "nfeDadosMsg", d.ns)) {
      resp.status = 500;
      resp.corpo = falha_soap("soap:Sender", "Elemento nfeDadosMsg ausente ou fora do namespace do serviço");
      return resp;
    }
    xmlNode* no_conteudo = primeiro_elemento(dados->children);
    if (no_conteudo) vista.conteudo = serializar(doc.get(), no_conteudo);
    // The message is read as a document of its own, as the services do: no
    // namespace of the envelope reaches its canonical form.
    doc_ptr mensagem;
    if (no_conteudo)
      mensagem.reset(xmlReadMemory(vista.conteudo.data(), static_cast<int>(vista.conteudo.size()), nullptr, nullptr,
                                   XML_PARSE_NONET));
    xmlNode* conteudo = mensagem ? xmlDocGetRootElement(mensagem.get()) : nullptr;

    // Rejections of the message itself, answered the way the services do.
    auto rejeitar = [&](int cstat, const std::string& motivo) {
      vista.codigo_status = cstat;
      resp.corpo = envelope(s, resposta_simples(s, cstat, motivo));
      return resp;
    };
    if (no_conteudo != nullptr && conteudo == nullptr) return rejeitar(243, "Rejeição: XML Mal Formado");
    if (!eh(conteudo, d.raiz)) return rejeitar(s == servico::autorizacao ? 225 : 215,
                                               s == servico::autorizacao ? "Rejeição: Falha no Schema XML do lote de NFe"
                                                                         : "Rejeição: Falha no schema XML");
    std::string erro = validar(conteudo, d.esquema);
    if (erro.empty() && s == servico::evento) {
      for (xmlNode* ev : filhos(conteudo, "evento")) {
        std::string tp = texto_filho(filho(ev, "infEvento"), "tpEvento");
        const char* especifico = tp == "110111"   ? "envEventoCancNFe_v1.00.xsd"
                                 : tp == "110112" ? "envEventoCancSubst_v1.00.xsd"
                                 : tp == "110110" ? "envCCe_v1.00.xsd"
                                                  : nullptr;
        if (especifico == nullptr) continue;
        // The specific schemas describe the whole batch with its one event kind.
        erro = validar(conteudo, especifico);
        if (!erro.empty()) break;
      }
    }
    if (!erro.empty()) {
      return rejeitar(s == servico::autorizacao ? 225 : 215,
                      s == servico::autorizacao ? "Rejeição: Falha no Schema XML do lote de NFe"
                                                : "Rejeição: Falha no schema XML");
    }
    bool assinado = s == servico::autorizacao || s == servico::evento || s == servico::inutilizacao;
    std::string falha_assinatura = verificar_assinaturas(mensagem.get(), conteudo, assinado);
    if (!falha_assinatura.empty()) {
      if (falha_assinatura == "certificado não emitido pela AC")
        return rejeitar(290, "Rejeição: Certificado Assinatura inválido");
      return rejeitar(297, "Rejeição: Assinatura difere do calculado");
    }

    resultado r;
    switch (s) {
      case servico::autorizacao: r = autorizar(conteudo); break;
      case servico::ret_autorizacao: r = consultar_recibo(conteudo); break;
      case servico::evento: r = registrar_eventos(mensagem.get(), conteudo); break;
      case servico::inutilizacao: r = inutilizar(conteudo); break;
      case servico::consulta: r = consultar(conteudo); break;
    }
    switch (r.c.t) {
      case cenario::tipo::http_500:
        resp.status = 500;
        resp.corpo = falha_soap("soap:Receiver", "Erro interno do servidor");
        return resp;
      case cenario::tipo::reset:
        resp.reset = true;
        return resp;
      case cenario::tipo::xml_malformado:
        resp.corpo = "<soap:Envelope xmlns:soap=\"" + std::string(ns_soap12) + "\"><soap:Body><nfeResultMsg";
        return resp;
      case cenario::tipo::atraso:
        resp.atraso = r.c.atraso;
        break;
      default:
        break;
    }
    // Every answer must satisfy its own schema; a fault here is the double's.
    doc_ptr resposta(xmlReadMemory(r.xml.data(), static_cast<int>(r.xml.size()), nullptr, nullptr, XML_PARSE_NONET));
    std::string erro_resposta = resposta ? validar(xmlDocGetRootElement(resposta.get()), d.esquema_resposta)
                                         : std::string("resposta mal formada");
    if (!erro_resposta.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      falhas.push_back(std::string(d.raiz) + ": " + erro_resposta + ": " + r.xml);
    }
    vista.codigo_status = r.cstat;
    resp.corpo = envelope(s, r.xml);
    return resp;
  }

  void servir(servico s, const httplib::Request& req, httplib::Response& res) {
    requisicao vista;
    vista.servico = s;
    if (req.ssl != nullptr) {
      if (X509* peer = SSL_get_peer_certificate(const_cast<SSL*>(req.ssl))) {
        char nome[512];
        X509_NAME_oneline(X509_get_subject_name(peer), nome, sizeof nome);
        vista.certificado_cliente = nome;
        X509_free(peer);
      }
    }
    resposta_http r = tratar(s, req, vista);
    {
      std::lock_guard<std::mutex> lock(mutex);
      vistas.push_back(vista);
    }
    if (r.atraso.count() > 0) {
      std::unique_lock<std::mutex> lock(mutex);
      parar_cv.wait_for(lock, r.atraso, [this] { return parando; });
    }
    if (r.reset && req.ssl != nullptr) {
      // Abortive close: the peer gets a TCP reset; the descriptor number stays
      // valid (an unconnected socket) until the server closes it.
      int fd = SSL_get_fd(req.ssl);
      linger l{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      int vazio = ::socket(AF_INET, SOCK_STREAM, 0);
      if (vazio >= 0) {
        dup2(vazio, fd);
        ::close(vazio);
      }
      res.status = 500;
      return;
    }
    res.status = r.status;
    if (!r.corpo.empty()) res.set_content(r.corpo, "application/soap+xml; charset=utf-8");
  }
};

sefaz_double::sefaz_double(opcoes o) : estado_(std::make_shared<estado>()) {
  iniciar_bibliotecas();
  estado& e = *estado_;
  e.op = std::move(o);
  e.carregar_esquemas();
  e.chave_ca = nova_chave();
  e.ca = novo_certificado("AC SEFAZ DUPLO DE TESTE", e.chave_ca.get(), 1);
  X509_set_issuer_name(e.ca.get(), X509_get_subject_name(e.ca.get()));
  extensao(e.ca.get(), e.ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  extensao(e.ca.get(), e.ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  X509_sign(e.ca.get(), e.chave_ca.get(), EVP_sha256());

  e.chave_servidor = nova_chave();
  e.servidor = novo_certificado(e.op.host, e.chave_servidor.get(), 2);
  X509_set_issuer_name(e.servidor.get(), X509_get_subject_name(e.ca.get()));
  extensao(e.servidor.get(), e.ca.get(), NID_subject_alt_name, ("DNS:" + e.op.host + ",IP:127.0.0.1").c_str());
  extensao(e.servidor.get(), e.ca.get(), NID_ext_key_usage, "serverAuth");
  X509_sign(e.servidor.get(), e.chave_ca.get(), EVP_sha256());
  e.chave_cliente = nova_chave();

  X509_STORE* clientes = X509_STORE_new();
  X509_STORE_add_cert(clientes, e.ca.get());
  e.http = std::make_unique<httplib::SSLServer>(e.servidor.get(), e.chave_servidor.get(), clientes);
  if (!e.http->is_valid()) throw std::runtime_error("sefaz double: TLS set-up failed");
  e.http->set_payload_max_length(tamanho_maximo);
  e.http->set_read_timeout(std::chrono::seconds(10));
  e.http->set_write_timeout(std::chrono::seconds(10));
  auto st = estado_;
  for (servico s : {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao,
                    servico::consulta}) {
    e.http->Post(caminho(s), [st, s](const httplib::Request& req, httplib::Response& res) { st->servir(s, req, res); });
  }
  porta_ = e.op.porta > 0 ? (e.http->bind_to_port("127.0.0.1", e.op.porta) ? e.op.porta : -1)
                          : e.http->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("sefaz double: cannot bind");
  thread_ = std::thread([st] { st->http->listen_after_bind(); });
  while (!e.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

sefaz_double::~sefaz_double() {
  {
    std::lock_guard<std::mutex> lock(estado_->mutex);
    estado_->parando = true;
  }
  estado_->parar_cv.notify_all();
  estado_->http->stop();
  if (thread_.joinable()) thread_.join();
}

std::string sefaz_double::url(servico s) const {
  return "https://" + estado_->op.host + ":" + std::to_string(porta_) + caminho(s);
}

std::string sefaz_double::ca_pem() const { return para_pem(estado_->ca.get()); }

certificado_cliente sefaz_double::emitir_certificado(const std::string& cnpj, const std::string& senha) const {
  estado& e = *estado_;
  long serial;
  {
    std::lock_guard<std::mutex> lock(e.mutex);
    serial = e.proximo_serial++;
  }
  x509_ptr cert = novo_certificado("EMPRESA DE TESTE:" + cnpj, e.chave_cliente.get(), serial);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(e.ca.get()));
  GENERAL_NAMES* nomes = sk_GENERAL_NAME_new_null();
  GENERAL_NAME* g = GENERAL_NAME_new();
  ASN1_TYPE* valor = ASN1_TYPE_new();
  ASN1_OCTET_STRING* txt = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(txt, reinterpret_cast<const unsigned char*>(cnpj.data()), static_cast<int>(cnpj.size()));
  ASN1_TYPE_set(valor, V_ASN1_OCTET_STRING, txt);
  GENERAL_NAME_set0_othername(g, OBJ_txt2obj("2.16.76.1.3.3", 1), valor);
  sk_GENERAL_NAME_push(nomes, g);
  X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, nomes, 0, X509V3_ADD_DEFAULT);
  GENERAL_NAMES_free(nomes);
  extensao(cert.get(), e.ca.get(), NID_ext_key_usage, "clientAuth");
  X509_sign(cert.get(), e.chave_ca.get(), EVP_sha256());

  STACK_OF(X509)* cadeia = sk_X509_new_null();
  sk_X509_push(cadeia, e.ca.get());
  PKCS12* p12 = PKCS12_create(senha.c_str(), "tovra", e.chave_cliente.get(), cert.get(), cadeia, 0, 0, 0, 0, 0);
  sk_X509_free(cadeia);
  if (p12 == nullptr) throw std::runtime_error("sefaz double: PKCS12_create failed");
  unsigned char* der = nullptr;
  int n = i2d_PKCS12(p12, &der);
  certificado_cliente r;
  r.pkcs12.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
  r.senha = senha;
  r.certificado_pem = para_pem(cert.get());
  OPENSSL_free(der);
  PKCS12_free(p12);
  return r;
}

std::string sefaz_double::web_server_json(const std::string& nome) const {
  const std::pair<const char*, servico> nomes[] = {{"consulta", servico::consulta},
                                                   {"evento", servico::evento},
                                                   {"inutilizacao", servico::inutilizacao},
                                                   {"autorizacao", servico::autorizacao},
                                                   {"ret_autorizacao", servico::ret_autorizacao}};
  std::string servicos;
  for (const auto& [n, s] : nomes) {
    if (!servicos.empty()) servicos += ", ";
    servicos += std::string("\"") + n + "\": {\"homologacao\": {\"endpoint\": \"" + url(s) + "\", \"action\": \"" +
                acao(s) + "\", \"namespace\": \"" + namespace_wsdl(s) + "\"}}";
  }
  std::string servidores;
  for (const char* modelo : {"55", "65"}) {
    if (!servidores.empty()) servidores += ", ";
    servidores += "{\"nome\": \"" + nome + "\", \"modelo\": " + modelo + ", \"versao\": \"4.00\", \"servicos\": {" +
                  servicos + "}}";
  }
  return "{\"version\": 1, \"kind\": \"tovra_web_server\", \"web_servers\": [" + servidores + "]}\n";
}

void sefaz_double::adicionar_regra(regra r) {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->regras.push_back(std::move(r));
}

void sefaz_double::limpar_regras() {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->regras.clear();
}

std::vector<requisicao> sefaz_double::requisicoes() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->vistas;
}

std::vector<std::string> sefaz_double::falhas_internas() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->falhas;
}

std::optional<std::string> sefaz_double::protocolo_autorizacao(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  if (it == estado_->notas.end()) return std::nullopt;
  return it->second.nprot;
}

bool sefaz_double::cancelada(const std::string& chave) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto it = estado_->notas.find(chave);
  return it != estado_->notas.end() && it->second.cancelada;
}

bool sefaz_double::inutilizada(const std::string& cnpj, int serie, int numero) const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  for (const auto& i : estado_->inutilizacoes)
    if (i.cnpj == cnpj && i.serie == serie && numero >= i.inicio && numero <= i.fim) return true;
  return false;
}

}  // namespace tovra::test::sefaz
