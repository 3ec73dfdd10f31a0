#include "velk/xml/schema.h"

#include <libxml/xmlschemas.h>

#include "velk/xml/detail/libxml2.h"
#include "velk/xml/result_category.h"

namespace velk::xml::v6 {

namespace res = velk::core::v6::result;

struct schema::dados {
  xmlSchema* schema = nullptr;
  ~dados() {
    if (schema) xmlSchemaFree(schema);
  }
};

namespace {

// The errors of a schema's parsing or a validation, and whether one of them
// was a want of memory.
struct erros_coletados {
  std::string texto;
  bool sem_memoria = false;
};

void coletar(void* destino, const xmlError* erro) {
  auto* erros = static_cast<erros_coletados*>(destino);
  if (erro != nullptr && erro->code == XML_ERR_NO_MEMORY) erros->sem_memoria = true;
  if (erro == nullptr || erro->message == nullptr) return;
  if (!erros->texto.empty()) erros->texto += "; ";
  std::string m = erro->message;
  while (!m.empty() && m.back() == '\n') m.pop_back();
  erros->texto += m;
}

extern "C" void coletar_c(void* destino, xmlError* erro) { coletar(destino, erro); }

}  // namespace

schema::schema() = default;
schema::~schema() = default;
schema::schema(schema&&) noexcept = default;
schema& schema::operator=(schema&&) noexcept = default;

bool schema::load(const std::string& path, res::stack& stack) {
  detail::iniciar_libxml2();
  xmlSchemaParserCtxt* ctxt = xmlSchemaNewParserCtxt(path.c_str());
  if (ctxt == nullptr) {
    res::push<document_result_category, 5>(stack, path);
    return false;
  }
  erros_coletados erros;
  xmlSchemaSetParserStructuredErrors(ctxt, coletar_c, &erros);
  xmlSchema* s = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  if (s == nullptr) {
    res::push<document_result_category, 5>(stack, erros.texto.empty() ? path : erros.texto);
    return false;
  }
  dados_ = std::make_unique<dados>();
  dados_->schema = s;
  return true;
}

bool schema::validate(const document& doc, res::stack& stack) const {
  if (!dados_) {
    res::push<document_result_category, 5>(stack);
    return false;
  }
  auto d = detail::para_libxml2(doc);
  xmlSchemaValidCtxt* v = d ? xmlSchemaNewValidCtxt(dados_->schema) : nullptr;
  if (v == nullptr) {
    res::push<document_result_category, 7>(stack);
    return false;
  }
  erros_coletados erros;
  xmlSchemaSetValidStructuredErrors(v, coletar_c, &erros);
  bool sem_memoria = false;
  int r = 0;
  {
    const detail::escuta_de_erros escuta(sem_memoria);
    r = xmlSchemaValidateDoc(v, d.get());
  }
  xmlSchemaFreeValidCtxt(v);
  // A validation cut short for want of memory says nothing of the document.
  if (r != 0 && (sem_memoria || erros.sem_memoria)) {
    res::push<document_result_category, 7>(stack);
    return false;
  }
  if (r != 0) {
    res::push<document_result_category, 6>(stack, erros.texto);
    return false;
  }
  return true;
}

}  // namespace velk::xml::v6
