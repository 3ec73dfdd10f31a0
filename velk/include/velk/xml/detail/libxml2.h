#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

#include "velk/core/result.h"
#include "velk/xml/document.h"

namespace velk::xml::v6::detail {

struct libera_documento {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using documento_libxml2 = std::unique_ptr<xmlDoc, libera_documento>;

// Sets libxml2 up once for the process.
void iniciar_libxml2();

// The tree as a libxml2 document, and back.
documento_libxml2 para_libxml2(const document& doc);
documento_libxml2 para_libxml2(const element& raiz);
element de_libxml2(const xmlNode* node);

// Inclusive C14N 1.0 without comments of the subtree rooted at `no`, with
// the namespaces in scope from its ancestors, as used by XML-DSig.
bool c14n(xmlDoc* doc, xmlNode* no, std::string& saida, velk::core::v6::result::stack& stack);

}  // namespace velk::xml::v6::detail
