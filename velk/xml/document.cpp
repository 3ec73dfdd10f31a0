#include "velk/xml/document.h"

#include <libxml/parser.h>
#include <libxml/SAX2.h>

#include <memory>

#include "escrita.h"
#include "velk/xml/detail/libxml2.h"
#include "velk/xml/result_category.h"

namespace velk::xml::v6 {

namespace res = velk::core::v6::result;

namespace {

void inicio_elemento(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int nb_namespaces,
                     const xmlChar** namespaces, int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
  if (!detail::regras_leitura::de(ctx)->entrar(ctx)) return;
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                        attributes);
}

void fim_elemento(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  detail::regras_leitura::de(ctx)->sair();
  xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

velk::core::v6::byte_array gravar(const element& root, res::stack& stack) {
  std::string texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Checked while written: a tree is walked once to be saved.
  if (const element* ruim = detail::escrever(root, texto)) {
    res::push<document_result_category, 4>(stack, "texto inválido em " + ruim->get_name());
    return {};
  }
  return velk::core::v6::byte_array(texto);
}

}  // namespace

document::document(element root) : root_(std::move(root)) {}

bool document::load(const velk::core::v6::byte_array& bytes, res::stack& stack, const load_options& options) {
  return load(std::string_view(bytes.chars(), bytes.size()), stack, options);
}

bool document::load(std::string_view text, res::stack& stack, const load_options& options) {
  detail::regras_leitura regras;
  detail::contexto_libxml2 ctxt = detail::preparar_leitura(text, options, regras, stack);
  if (!ctxt) return false;
  ctxt->sax->startElementNs = inicio_elemento;
  ctxt->sax->endElementNs = fim_elemento;

  constexpr int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const detail::escuta_de_erros escuta(regras.sem_memoria);
  detail::documento_libxml2 doc(
      xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, opcoes));
  if (detail::falha_de_leitura(ctxt.get(), regras, doc && ctxt->wellFormed, stack)) return false;
  if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
    res::push<load_result_category, 3>(stack);
    return false;
  }
  const xmlNode* raiz = xmlDocGetRootElement(doc.get());
  if (raiz == nullptr) {
    res::push<load_result_category, 5>(stack);
    return false;
  }
  root_ = detail::de_libxml2(raiz);
  return true;
}

bool document::append_node(element node, res::stack& stack) {
  if (root_) {
    res::push<document_result_category, 1>(stack);
    return false;
  }
  if (!node.is_element() || node.get_name().empty()) {
    res::push<document_result_category, 2>(stack);
    return false;
  }
  root_ = std::move(node);
  return true;
}

velk::core::v6::byte_array document::save(res::stack& stack) const {
  if (!root_) {
    res::push<document_result_category, 3>(stack);
    return {};
  }
  return gravar(*root_, stack);
}

velk::core::v6::byte_array save(const element& root, res::stack& stack) {
  if (!root.is_element() || root.get_name().empty()) {
    res::push<document_result_category, 2>(stack);
    return {};
  }
  return gravar(root, stack);
}

}  // namespace velk::xml::v6
