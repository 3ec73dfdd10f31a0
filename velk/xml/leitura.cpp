#include "velk/xml/leitura.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <exception>
#include <memory>

#include "velk/xml/detail/libxml2.h"
#include "velk/xml/result_category.h"

namespace velk::xml::v6 {

namespace res = velk::core::v6::result;

// The state of one reading, reached from the SAX callbacks through _private.
struct leitor : detail::regras_leitura {
  const std::function<bool(const marco&)>* visitar = nullptr;
  bool parada = false;
  // A visitor that throws stops the reading; what it threw goes on after.
  std::exception_ptr excecao;

  static leitor* de(void* ctx) { return static_cast<leitor*>(regras_leitura::de(ctx)); }

  void entregar(void* ctx, const marco& m) {
    if (parada) return;
    bool seguir = false;
    try {
      seguir = (*visitar)(m);
    } catch (...) {
      excecao = std::current_exception();
    }
    if (!seguir) parar(ctx);
  }
  void parar(void* ctx) {
    parada = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
  }

  static std::string_view vista(const xmlChar* s) {
    return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
  }

  static void inicio(void* ctx, const xmlChar* nome, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                     int quantos, int, const xmlChar** atributos) {
    leitor* l = de(ctx);
    if (!l->entrar(ctx)) return;
    marco m;
    m.tipo_ = marco::tipo::inicio;
    m.nome_ = vista(nome);
    m.uri_ = vista(uri);
    m.profundidade_ = l->profundidade;
    m.contexto_ = ctx;
    m.atributos_ = atributos;
    m.quantos_ = quantos;
    l->entregar(ctx, m);
  }
  static void fim(void* ctx, const xmlChar* nome, const xmlChar*, const xmlChar* uri) {
    leitor* l = de(ctx);
    marco m;
    m.tipo_ = marco::tipo::fim;
    m.nome_ = vista(nome);
    m.uri_ = vista(uri);
    m.profundidade_ = l->profundidade;
    l->sair();
    l->entregar(ctx, m);
  }
  static void texto(void* ctx, const xmlChar* s, int n) {
    leitor* l = de(ctx);
    marco m;
    m.tipo_ = marco::tipo::texto;
    m.texto_ = std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n));
    m.profundidade_ = l->profundidade;
    l->entregar(ctx, m);
  }
};

std::optional<std::string> marco::atributo(std::string_view nome) const {
  if (tipo_ != tipo::inicio || atributos_ == nullptr) return std::nullopt;
  for (int i = 0; i < quantos_; ++i) {
    const unsigned char* const* a = atributos_ + 5 * i;
    // A namespaced attribute is another one.
    if (a[2] != nullptr || leitor::vista(a[0]) != nome) continue;
    const char* inicio = reinterpret_cast<const char*>(a[3]);
    const auto tamanho = static_cast<std::size_t>(a[4] - a[3]);
    // The parser leaves the references of a value as written.
    if (std::memchr(inicio, '&', tamanho) == nullptr) return std::string(inicio, tamanho);
    auto* ctxt = static_cast<xmlParserCtxt*>(const_cast<void*>(contexto_));
    const detail::texto_libxml2 valor(
        xmlStringLenDecodeEntities(ctxt, a[3], static_cast<int>(tamanho), XML_SUBSTITUTE_REF, 0, 0, 0));
    if (!valor) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(valor.get()));
  }
  return std::nullopt;
}

bool ler(std::string_view text, const std::function<bool(const marco&)>& visitar, res::stack& stack,
         const load_options& options) {
  leitor estado;
  estado.visitar = &visitar;
  // The _private the rules' callbacks read is the reader's own rules.
  detail::contexto_libxml2 ctxt =
      detail::preparar_leitura(text, options, static_cast<detail::regras_leitura&>(estado), stack);
  if (!ctxt) return false;
  xmlSAXHandler& sax = *ctxt->sax;
  // Only what the visitor is told: no tree.
  sax.startElementNs = leitor::inicio;
  sax.endElementNs = leitor::fim;
  sax.characters = leitor::texto;
  sax.ignorableWhitespace = leitor::texto;
  sax.cdataBlock = leitor::texto;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;

  constexpr int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const detail::escuta_de_erros escuta(estado.sem_memoria);
  const detail::documento_libxml2 doc(
      xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, opcoes));
  if (estado.excecao) std::rethrow_exception(estado.excecao);
  // A stop the visitor asked for is no failure of the text.
  return !detail::falha_de_leitura(ctxt.get(), estado, estado.parada || ctxt->wellFormed, stack);
}

}  // namespace velk::xml::v6
