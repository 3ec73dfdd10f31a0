#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "velk/core/result.h"
#include "velk/xml/document.h"

namespace velk::xml::v6::detail {

struct libera_documento {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using documento_libxml2 = std::unique_ptr<xmlDoc, libera_documento>;

struct libera_contexto {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using contexto_libxml2 = std::unique_ptr<xmlParserCtxt, libera_contexto>;

struct libera_texto {
  void operator()(xmlChar* t) const { xmlFree(t); }
};
using texto_libxml2 = std::unique_ptr<xmlChar, libera_texto>;

// Sets libxml2 up once for the process.
void iniciar_libxml2();

// The rules of every reading of text from outside, kept by the SAX
// callbacks of its parser, whose _private points here: no document type
// declaration (and so no entity but the predefined ones), bounded nesting.
struct regras_leitura {
  std::size_t max_depth = 0;
  std::size_t profundidade = 0;
  bool dtd = false;
  bool funda = false;
  // An allocation failed during the reading: libxml2 stops there and may
  // then report the text cut short as badly formed.
  bool sem_memoria = false;

  static regras_leitura* de(void* ctx) {
    return static_cast<regras_leitura*>(static_cast<xmlParserCtxt*>(ctx)->_private);
  }
  // An element's start one level deeper; false, the parser stopped, past the bound.
  bool entrar(void* ctx);
  void sair() noexcept {
    if (profundidade > 0) --profundidade;
  }
};

// While it lives, the libxml2 errors this thread raises outside a parser's
// own channel are written nowhere, and an allocation failure among them sets
// `sem_memoria`: libxml2 may report what it then gave up on as another
// error, which takes that one's place as the last.
class escuta_de_erros {
 public:
  explicit escuta_de_erros(bool& sem_memoria) noexcept;
  ~escuta_de_erros();
  escuta_de_erros(const escuta_de_erros&) = delete;
  escuta_de_erros& operator=(const escuta_de_erros&) = delete;

 private:
  xmlStructuredErrorFunc anterior_;
  void* contexto_anterior_;
};

// A parser for `text` under `regras` (its DTD handlers set, its _private
// pointing at them); empty, with the failure on the stack, for a text past
// the size bound or a parser that could not be made.
contexto_libxml2 preparar_leitura(std::string_view text, const load_options& options, regras_leitura& regras,
                                  velk::core::v6::result::stack& stack);

// After a reading: the failure of the rule it broke, or of text that is not
// well formed (load_result_category, with the parser's line and message);
// false when there is none.
bool falha_de_leitura(const xmlParserCtxt* ctxt, const regras_leitura& regras, bool bem_formado,
                      velk::core::v6::result::stack& stack);

// The tree as a libxml2 document, and back: empty when libxml2 had no memory
// for a node of it (document_result_category 7 for the caller), never a tree
// with nodes left out; std::bad_alloc for want of memory on the way back.
documento_libxml2 para_libxml2(const document& doc);
documento_libxml2 para_libxml2(const element& raiz);
element de_libxml2(const xmlNode* node);

// Inclusive C14N 1.0 without comments of the subtree rooted at `no`, with
// the namespaces in scope from its ancestors, as used by XML-DSig.
bool c14n(xmlDoc* doc, xmlNode* no, std::string& saida, velk::core::v6::result::stack& stack);

}  // namespace velk::xml::v6::detail
