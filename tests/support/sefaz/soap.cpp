// The wire side of the double: HTTPS requests, SOAP 1.2 envelopes, and the schema and
// signature checks every message passes before a service answers it.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

using namespace detail;

namespace detail {

// ---- XML helpers ---------------------------------------------------------

bool eh(const xmlNode* n, const char* nome, const char* ns) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST nome) && n->ns != nullptr &&
         xmlStrEqual(n->ns->href, BAD_CAST ns);
}

xmlNode* filho(xmlNode* pai, const char* nome, const char* ns) {
  if (pai == nullptr) return nullptr;
  for (xmlNode* c = pai->children; c != nullptr; c = c->next)
    if (eh(c, nome, ns)) return c;
  return nullptr;
}

std::vector<xmlNode*> filhos(xmlNode* pai, const char* nome, const char* ns) {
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
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

}  // namespace detail

namespace {

struct doc_deleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using doc_ptr = std::unique_ptr<xmlDoc, doc_deleter>;

xmlNode* primeiro_elemento(xmlNode* n) {
  for (; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

// The event kinds whose batch and detail are checked against their own
// schemas: the batch of one kind, then detEvento alone.
struct esquema_evento {
  const char* tipo;
  const char* envelope;
  const char* detalhe;
};
constexpr esquema_evento esquemas_evento[] = {
    {"110111", "envEventoCancNFe_v1.00.xsd", nullptr},
    {"110112", "envEventoCancSubst_v1.00.xsd", nullptr},
    {"110110", "envCCe_v1.00.xsd", "e110110_v1.00.xsd"},
    {"110192", "envEventoInsucessoNFe_v1.00.xsd", "e110192_v1.00.xsd"},
    {"110193", "envEventoCancInsucessoNFe_v1.00.xsd", "e110193_v1.00.xsd"},
    {"110150", "envEventoAtorInteressado_v1.00.xsd", "e110150_v1.00.xsd"},
    // The tax-reform (IBS/CBS) events have no batch schema of their own: the
    // general one, then the detail against the kind's schema.
    {"112110", "envEvento_v1.00.xsd", "e112110_v1.00.xsd"},
    {"112120", "envEvento_v1.00.xsd", "e112120_v1.00.xsd"},
    {"112130", "envEvento_v1.00.xsd", "e112130_v1.00.xsd"},
    {"112140", "envEvento_v1.00.xsd", "e112140_v1.00.xsd"},
    {"112150", "envEvento_v1.00.xsd", "e112150_v1.00.xsd"},
    {"211120", "envEvento_v1.00.xsd", "e211120_v1.00.xsd"},
    {"110001", "envEvento_v1.00.xsd", "e110001_v1.00.xsd"},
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

// ---- validation --------------------------------------------------------

sefaz_double::estado::~estado() {
  for (auto& [nome, copias] : esquemas)
    for (xmlSchema* esquema : copias.livres) xmlSchemaFree(esquema);
}

xmlSchema* sefaz_double::estado::ler_esquema(const std::string& arquivo) const {
  const std::string caminho = op.schemas_dir + "/" + arquivo;
  xmlSchemaParserCtxt* pc = xmlSchemaNewParserCtxt(caminho.c_str());
  xmlSchemaSetParserStructuredErrors(
      pc, [](void*, xmlError*) {}, nullptr);
  xmlSchema* esquema = xmlSchemaParse(pc);
  xmlSchemaFreeParserCtxt(pc);
  if (esquema == nullptr) throw std::runtime_error("sefaz double: cannot read schema " + caminho);
  return esquema;
}

// Every schema the double uses, read once; a missing one is a set-up error.
// Further copies are read when validations on several threads need them.
void sefaz_double::estado::carregar_esquemas() {
  std::vector<std::string> arquivos;
  for (const auto& e : esquemas_evento) {
    arquivos.push_back(e.envelope);
    if (e.detalhe != nullptr) arquivos.push_back(e.detalhe);
  }
  for (servico s :
       {servico::autorizacao, servico::ret_autorizacao, servico::evento, servico::inutilizacao, servico::consulta}) {
    arquivos.push_back(descrever(s).esquema);
    arquivos.push_back(descrever(s).esquema_resposta);
  }
  for (const auto& arquivo : arquivos) {
    auto& copias = esquemas[arquivo];
    if (copias.criadas > 0) continue;
    copias.livres.push_back(ler_esquema(arquivo));
    copias.criadas = 1;
  }
}

// Empty when the node validates against the schema file; else the reason.
std::string sefaz_double::estado::validar(xmlNode* raiz, const std::string& arquivo) {
  // As many copies of a schema as there are cores validate at once.
  static const std::size_t maximo_copias = std::max(2u, std::thread::hardware_concurrency());
  xmlSchema* esquema = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_esquemas);
    auto& copias = esquemas.at(arquivo);
    esquema_livre.wait(lock, [&] { return !copias.livres.empty() || copias.criadas < maximo_copias; });
    if (!copias.livres.empty()) {
      esquema = copias.livres.back();
      copias.livres.pop_back();
    } else {
      ++copias.criadas;
    }
  }
  if (esquema == nullptr) {
    try {
      esquema = ler_esquema(arquivo);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_esquemas);
      --esquemas.at(arquivo).criadas;
      esquema_livre.notify_one();
      throw;
    }
  }
  struct devolucao {
    estado& e;
    const std::string& arquivo;
    xmlSchema* esquema;
    ~devolucao() {
      {
        std::lock_guard<std::mutex> lock(e.mutex_esquemas);
        e.esquemas.at(arquivo).livres.push_back(esquema);
      }
      e.esquema_livre.notify_one();
    }
  } devolver{*this, arquivo, esquema};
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
std::string sefaz_double::estado::verificar_assinaturas(xmlDoc* doc, xmlNode* raiz, bool obrigatoria) {
  std::vector<xmlNode*> assinaturas;
  std::vector<xmlNode*> pilha{raiz};
  while (!pilha.empty()) {
    xmlNode* n = pilha.back();
    pilha.pop_back();
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (eh(c, "Signature", ns_dsig))
        assinaturas.push_back(c);
      else
        pilha.push_back(c);
    }
  }
  if (assinaturas.empty()) return obrigatoria ? "sem assinatura" : "";
  for (xmlNode* sig : assinaturas) {
    // The signed element is the sibling whose Id the reference names (an
    // NFC-e has infNFeSupl between infNFe and the signature).
    xmlNode* signed_info = filho(sig, "SignedInfo", ns_dsig);
    xmlNode* referencia = filho(signed_info, "Reference", ns_dsig);
    if (referencia == nullptr) return "assinatura sem referência";
    const std::string uri = atributo(referencia, "URI");
    if (uri.size() < 2 || uri[0] != '#') return "a referência não aponta para o elemento assinado";
    xmlNode* assinado = nullptr;
    for (xmlNode* irmao = sig->parent ? sig->parent->children : nullptr; irmao; irmao = irmao->next) {
      if (irmao != sig && irmao->type == XML_ELEMENT_NODE && atributo(irmao, "Id") == uri.substr(1)) {
        assinado = irmao;
        break;
      }
    }
    if (assinado == nullptr) return "a referência não aponta para o elemento assinado";
    xmlAttr* id = xmlHasProp(assinado, BAD_CAST "Id");
    if (id == nullptr) return "elemento assinado sem Id";
    std::string valor_id = atributo(assinado, "Id");
    if (xmlGetID(doc, BAD_CAST valor_id.c_str()) == nullptr) xmlAddID(nullptr, doc, BAD_CAST valor_id.c_str(), id);

    xmlNode* cert_no = filho(filho(filho(sig, "KeyInfo", ns_dsig), "X509Data", ns_dsig), "X509Certificate", ns_dsig);
    std::string b64;
    for (char c : texto(cert_no))
      if (c != '\n' && c != '\r' && c != ' ' && c != '\t') b64 += c;
    std::vector<unsigned char> der(b64.size());
    int n =
        EVP_DecodeBlock(der.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (b64.empty() || n <= 0) return "certificado ausente";
    while (!b64.empty() && b64.back() == '=') {
      b64.pop_back();
      --n;
    }
    const unsigned char* p = der.data();
    x509_ptr cert(d2i_X509(nullptr, &p, n));
    if (!cert) return "certificado ilegível";
    X509_STORE* loja = nova_loja_clientes();
    X509_STORE_CTX* vctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(vctx, loja, cert.get(), nullptr);
    bool confiavel = X509_verify_cert(vctx) == 1;
    const int erro_verificacao = X509_STORE_CTX_get_error(vctx);
    X509_STORE_CTX_free(vctx);
    X509_STORE_free(loja);
    if (!confiavel) {
      relatar("certificado da assinatura recusado: " + nome_certificado(X509_get_subject_name(cert.get())) +
              ", emitido por " + nome_certificado(X509_get_issuer_name(cert.get())) + ": " +
              X509_verify_cert_error_string(erro_verificacao) +
              "; autoridades aceitas: " + autoridades_aceitas(cas_clientes));
      return "certificado não emitido pela AC";
    }

    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey = xmlSecCryptoAppKeyLoadMemory(der.data(), static_cast<xmlSecSize>(n), xmlSecKeyDataFormatCertDer,
                                                nullptr, nullptr, nullptr);
    bool ok = ctx->signKey != nullptr && xmlSecDSigCtxVerify(ctx, sig) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    if (!ok) return "assinatura difere do calculado";
  }
  return "";
}

// ---- HTTP --------------------------------------------------------------

resposta_http sefaz_double::estado::tratar(servico s, const httplib::Request& req, requisicao& vista, bool silencio) {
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
  if (silencio) {
    // Held before anything of the message is checked or processed, until
    // the service is no longer silent; a client that gave up is dropped.
    vista.silenciada = true;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++silenciadas;
    }
    const auto fim = esperar(req.ssl != nullptr ? SSL_get_fd(req.ssl) : -1, std::nullopt, [&] {
      const latencia* l = latencia_de(s, vista.prefixo);
      return l == nullptr || l->t != latencia::tipo::silencio;
    });
    {
      std::lock_guard<std::mutex> lock(mutex);
      --silenciadas;
    }
    if (fim != fim_espera::liberada) {
      resp.reset = true;
      return resp;
    }
  }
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
  if (!eh(conteudo, d.raiz))
    return rejeitar(s == servico::autorizacao ? 225 : 215, s == servico::autorizacao
                                                               ? "Rejeição: Falha no Schema XML do lote de NFe"
                                                               : "Rejeição: Falha no schema XML");
  std::string erro = validar(conteudo, d.esquema);
  if (erro.empty() && s == servico::evento) {
    for (xmlNode* ev : filhos(conteudo, "evento")) {
      xmlNode* inf = filho(ev, "infEvento");
      std::string tp = texto_filho(inf, "tpEvento");
      const esquema_evento* especifico = nullptr;
      for (const auto& e : esquemas_evento)
        if (tp == e.tipo) especifico = &e;
      if (especifico == nullptr) continue;
      // The specific schemas describe the whole batch with its one event
      // kind; the detail is checked once more against the kind's own schema.
      erro = validar(conteudo, especifico->envelope);
      if (erro.empty() && especifico->detalhe != nullptr) {
        xmlNode* det = filho(inf, "detEvento");
        erro = det == nullptr ? std::string("detEvento ausente") : validar(det, especifico->detalhe);
      }
      if (!erro.empty()) break;
    }
  }
  if (!erro.empty()) {
    return rejeitar(s == servico::autorizacao ? 225 : 215, s == servico::autorizacao
                                                               ? "Rejeição: Falha no Schema XML do lote de NFe"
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
    case servico::autorizacao:
      r = autorizar(conteudo);
      break;
    case servico::ret_autorizacao:
      r = consultar_recibo(conteudo);
      break;
    case servico::evento:
      r = registrar_eventos(mensagem.get(), conteudo);
      break;
    case servico::inutilizacao:
      r = inutilizar(conteudo);
      break;
    case servico::consulta:
      r = consultar(conteudo);
      break;
  }
  if (!r.c.reter_antes) resp.retencao = r.c.retencao;
  resp.fechar = r.c.fechar_conexao;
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
    default:
      break;
  }
  // `atraso` holds the answer of any kind, `atraso` itself answering as `normal`.
  if (r.c.atraso.count() > 0) resp.atraso = r.c.atraso;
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

void sefaz_double::estado::servir(servico s, const httplib::Request& req, httplib::Response& res) {
  requisicao vista;
  vista.servico = s;
  vista.porta_cliente = req.remote_port;
  if (req.matches.size() > 1) vista.prefixo = req.matches[1].str();
  if (req.ssl != nullptr) {
    if (X509* peer = SSL_get_peer_certificate(const_cast<SSL*>(req.ssl))) {
      char nome[512];
      X509_NAME_oneline(X509_get_subject_name(peer), nome, sizeof nome);
      vista.certificado_cliente = nome;
      X509_free(peer);
    }
  }
  const auto chegada = std::chrono::steady_clock::now();
  bool silencio = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (const latencia* l = latencia_de(s, vista.prefixo)) {
      silencio = l->t == latencia::tipo::silencio;
      vista.latencia = sortear(*l, gerador);
    }
  }
  resposta_http r = tratar(s, req, vista, silencio);
  // What it changed is kept before the client hears of it.
  if (s != servico::consulta) gravar_arquivo_estado();
  {
    std::lock_guard<std::mutex> lock(mutex);
    vistas.push_back(vista);
  }
  if (r.retencao) r.retencao->reter();
  const int fd = req.ssl != nullptr ? SSL_get_fd(req.ssl) : -1;
  // The service's latency counts from the request's arrival, the scenario's
  // delay comes on top of it. A client that gives up meanwhile is reset.
  const auto ate = std::max(chegada + vista.latencia, std::chrono::steady_clock::now()) + r.atraso;
  if (!r.reset && ate > std::chrono::steady_clock::now() &&
      esperar(fd, ate, [] { return false; }) == fim_espera::cliente_saiu)
    r.reset = true;
  if (r.reset && fd >= 0) {
    // Abortive close: the peer gets a TCP reset; the descriptor number stays
    // valid (an unconnected socket) until the server closes it.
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
  if (r.fechar) res.set_header("Connection", "close");
  if (!r.corpo.empty()) res.set_content(r.corpo, "application/soap+xml; charset=utf-8");
}
}  // namespace tovra::test::sefaz
