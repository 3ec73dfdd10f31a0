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

void coletar(void* destino, const xmlError* erro) {
  auto* texto = static_cast<std::string*>(destino);
  if (erro == nullptr || erro->message == nullptr) return;
  if (!texto->empty()) *texto += "; ";
  std::string m = erro->message;
  while (!m.empty() && m.back() == '\n') m.pop_back();
  *texto += m;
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
  std::string erros;
  xmlSchemaSetParserStructuredErrors(ctxt, coletar_c, &erros);
  xmlSchema* s = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  if (s == nullptr) {
    res::push<document_result_category, 5>(stack, erros.empty() ? path : erros);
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
  xmlSchemaValidCtxt* v = xmlSchemaNewValidCtxt(dados_->schema);
  std::string erros;
  xmlSchemaSetValidStructuredErrors(v, coletar_c, &erros);
  int r = xmlSchemaValidateDoc(v, d.get());
  xmlSchemaFreeValidCtxt(v);
  if (r != 0) {
    res::push<document_result_category, 6>(stack, erros);
    return false;
  }
  return true;
}

}  // namespace velk::xml::v6
