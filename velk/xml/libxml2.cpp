#include "velk/xml/detail/libxml2.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <mutex>
#include <new>

#include "velk/core/text_formatter.h"
#include "velk/xml/result_category.h"

namespace velk::xml::v6::detail {

namespace {

const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string s(const xmlChar* t) { return t ? std::string(reinterpret_cast<const char*>(t)) : std::string(); }

bool declarado(const xmlNode* no, const std::string& prefixo) {
  for (const xmlNs* ns = no->nsDef; ns; ns = ns->next)
    if (s(ns->prefix) == prefixo) return true;
  return false;
}

// Adds the element's subtree under `pai` (as the root without one); false
// when libxml2 had no memory for a node, which it would otherwise leave out.
bool criar(xmlDoc* doc, xmlNode* pai, const element& e) {
  switch (e.get_kind()) {
    case element::kind::text: {
      const std::string& t = e.get_content();
      xmlNode* texto = xmlNewDocTextLen(doc, x(t), static_cast<int>(t.size()));
      return texto != nullptr && xmlAddChild(pai, texto) != nullptr;
    }
    case element::kind::cdata: {
      const std::string& t = e.get_content();
      xmlNode* bloco = xmlNewCDataBlock(doc, x(t), static_cast<int>(t.size()));
      return bloco != nullptr && xmlAddChild(pai, bloco) != nullptr;
    }
    case element::kind::element:
      break;
  }
  xmlNode* no = xmlNewDocNode(doc, nullptr, x(e.get_name()), nullptr);
  if (no == nullptr) return false;
  if (pai)
    xmlAddChild(pai, no);
  else
    xmlDocSetRootElement(doc, no);
  // libxml2 refuses a prefix the node declares already (the first wins) and
  // "xml"; any other refusal is for want of memory.
  for (const auto& ns : e.get_namespaces())
    if (xmlNewNs(no, x(ns.uri), ns.prefix.empty() ? nullptr : x(ns.prefix)) == nullptr && ns.prefix != "xml" &&
        !declarado(no, ns.prefix))
      return false;
  const xmlChar* prefixo = e.get_prefix().empty() ? nullptr : x(e.get_prefix());
  xmlNs* ns = xmlSearchNs(doc, no, prefixo);
  if (ns == nullptr && !e.get_namespace_uri().empty()) {
    ns = xmlNewNs(no, x(e.get_namespace_uri()), prefixo);
    if (ns == nullptr) return false;
  }
  xmlSetNs(no, ns);
  for (const auto& a : e.get_attributes()) {
    const xmlAttr* feito = a.get_prefix().empty() ? xmlNewProp(no, x(a.get_name()), x(a.get_value()))
                                                  : xmlNewNsProp(no, xmlSearchNs(doc, no, x(a.get_prefix())),
                                                                 x(a.get_name()), x(a.get_value()));
    if (feito == nullptr) return false;
  }
  for (const auto& filho : e.get_children())
    if (!criar(doc, no, filho)) return false;
  return true;
}

bool somente_espacos(const xmlChar* t) {
  if (t == nullptr) return true;
  for (; *t; ++t)
    if (*t != ' ' && *t != '\t' && *t != '\n' && *t != '\r') return false;
  return true;
}

struct destino_c14n {
  xmlNode* alvo;
};

int visivel(void* dados, xmlNode* no, xmlNode* pai) {
  auto* d = static_cast<destino_c14n*>(dados);
  const xmlNode* p = no->type == XML_NAMESPACE_DECL ? pai : no;
  for (; p != nullptr; p = p->parent)
    if (p == d->alvo) return 1;
  return 0;
}

}  // namespace

namespace {

void recusar_dtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  regras_leitura::de(ctx)->dtd = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

void recusar_entidade(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  regras_leitura::de(ctx)->dtd = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
}

// Every error of the reading as it is raised, before a later one takes its
// place as the parser's last.
void registrar_erro(void* ctx, xmlError* erro) {
  if (erro != nullptr && erro->code == XML_ERR_NO_MEMORY) regras_leitura::de(ctx)->sem_memoria = true;
}

void registrar_erro_da_thread(void* sem_memoria, xmlError* erro) {
  if (erro != nullptr && erro->code == XML_ERR_NO_MEMORY) *static_cast<bool*>(sem_memoria) = true;
}

}  // namespace

escuta_de_erros::escuta_de_erros(bool& sem_memoria) noexcept
    : anterior_(xmlStructuredError), contexto_anterior_(xmlStructuredErrorContext) {
  xmlSetStructuredErrorFunc(&sem_memoria, registrar_erro_da_thread);
}

escuta_de_erros::~escuta_de_erros() { xmlSetStructuredErrorFunc(contexto_anterior_, anterior_); }

bool regras_leitura::entrar(void* ctx) {
  if (++profundidade <= max_depth) return true;
  funda = true;
  xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
  return false;
}

contexto_libxml2 preparar_leitura(std::string_view text, const load_options& options, regras_leitura& regras,
                                  velk::core::v6::result::stack& stack) {
  if (text.size() > options.max_bytes || text.size() > static_cast<std::size_t>(INT_MAX)) {
    velk::core::v6::result::push<load_result_category, 2>(stack);
    return {};
  }
  iniciar_libxml2();
  contexto_libxml2 ctxt(xmlNewParserCtxt());
  if (!ctxt || !ctxt->sax) {
    velk::core::v6::result::push<load_result_category, 6>(stack);
    return {};
  }
  regras.max_depth = options.max_depth;
  ctxt->_private = &regras;
  ctxt->sax->internalSubset = recusar_dtd;
  ctxt->sax->externalSubset = recusar_dtd;
  ctxt->sax->entityDecl = recusar_entidade;
  ctxt->sax->serror = registrar_erro;
  ctxt->userData = ctxt.get();
  return ctxt;
}

bool falha_de_leitura(const xmlParserCtxt* ctxt, const regras_leitura& regras, bool bem_formado,
                      velk::core::v6::result::stack& stack) {
  if (regras.dtd) {
    velk::core::v6::result::push<load_result_category, 3>(stack);
    return true;
  }
  if (regras.funda) {
    velk::core::v6::result::push<load_result_category, 4>(stack);
    return true;
  }
  // libxml2 stops a reading that ran out of memory without always marking
  // the text as badly formed; the text says nothing either way.
  const xmlError* erro = xmlCtxtGetLastError(const_cast<xmlParserCtxt*>(ctxt));
  if (regras.sem_memoria || ctxt->errNo == XML_ERR_NO_MEMORY || (erro != nullptr && erro->code == XML_ERR_NO_MEMORY)) {
    velk::core::v6::result::push<load_result_category, 6>(stack);
    return true;
  }
  if (bem_formado) return false;
  std::string motivo = erro && erro->message ? erro->message : "erro desconhecido";
  while (!motivo.empty() && (motivo.back() == '\n' || motivo.back() == ' ')) motivo.pop_back();
  velk::core::v6::result::push<load_result_category, 1>(
      stack, velk::core::v6::text_formatter::format("linha {0}: {1}", erro ? erro->line : 0, motivo));
  return true;
}

void iniciar_libxml2() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { xmlInitParser(); });
}

documento_libxml2 para_libxml2(const document& doc) {
  if (!doc.get_root()) {
    iniciar_libxml2();
    return documento_libxml2(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  }
  return para_libxml2(*doc.get_root());
}

documento_libxml2 para_libxml2(const element& raiz) {
  iniciar_libxml2();
  documento_libxml2 d(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  if (d && !criar(d.get(), nullptr, raiz)) d.reset();
  return d;
}

element de_libxml2(const xmlNode* no) {
  if (no->type == XML_TEXT_NODE) return element::text(s(no->content));
  if (no->type == XML_CDATA_SECTION_NODE) return element::cdata(s(no->content));
  element e(s(no->name));
  if (no->ns) {
    e.set_prefix(s(no->ns->prefix));
    e.set_namespace_uri(s(no->ns->href));
  }
  for (const xmlNs* ns = no->nsDef; ns; ns = ns->next) e.add_namespace({s(ns->prefix), s(ns->href)});
  for (const xmlAttr* a = no->properties; a; a = a->next) {
    // An attribute's value, empty or not, is null only for want of memory.
    const texto_libxml2 valor(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a)));
    if (!valor) throw std::bad_alloc();
    e.add_attribute(attribute(s(a->name), s(valor.get()), a->ns ? s(a->ns->prefix) : std::string()));
  }
  bool tem_elementos = false;
  for (const xmlNode* c = no->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) tem_elementos = true;
  for (const xmlNode* c = no->children; c; c = c->next) {
    switch (c->type) {
      case XML_ELEMENT_NODE:
      case XML_CDATA_SECTION_NODE:
        e.append_child(de_libxml2(c));
        break;
      case XML_TEXT_NODE:
        // Indentation between elements is not content.
        if (!(tem_elementos && somente_espacos(c->content))) e.append_child(de_libxml2(c));
        break;
      default:
        break;
    }
  }
  return e;
}

bool c14n(xmlDoc* doc, xmlNode* no, std::string& saida, velk::core::v6::result::stack& stack) {
  destino_c14n destino{no};
  xmlOutputBuffer* buf = xmlAllocOutputBuffer(nullptr);
  if (buf == nullptr) {
    velk::core::v6::result::push<c14n_result_category, 2>(stack);
    return false;
  }
  bool sem_memoria = false;
  int r = 0;
  {
    const escuta_de_erros escuta(sem_memoria);
    r = xmlC14NExecute(doc, visivel, &destino, XML_C14N_1_0, nullptr, 0, buf);
  }
  if (r < 0) {
    xmlOutputBufferClose(buf);
    if (sem_memoria)
      velk::core::v6::result::push<c14n_result_category, 2>(stack);
    else
      velk::core::v6::result::push<c14n_result_category, 1>(stack);
    return false;
  }
  saida.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf)), xmlOutputBufferGetSize(buf));
  xmlOutputBufferClose(buf);
  return true;
}

}  // namespace velk::xml::v6::detail
