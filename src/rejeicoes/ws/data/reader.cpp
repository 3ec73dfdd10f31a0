#include "rejeicoes/ws/data/reader.h"

#include "rejeicoes/status_category.h"
#include "velk/json/document.h"

namespace tovra::rejeicoes_app::ws::data {

namespace {

using velk::core::v6::result::stack;
namespace json = velk::json::v6;

const char* type_name(const json::value& v) {
  switch (v.get_type()) {
    case json::type::null:
      return "null";
    case json::type::boolean:
      return "boolean";
    case json::type::number:
      return "number";
    case json::type::string:
      return "string";
    case json::type::array:
      return "array";
    case json::type::object:
      return "object";
  }
  return "***UNKNOWN***";
}

void wrong_type(stack& s, const std::string& caminho, const char* esperado, const json::value& v) {
  auto& it = raise(s, 5);
  it.set_argument("path", caminho);
  it.set_argument("type_expected", esperado);
  it.set_argument("type_received", type_name(v));
}

void missing(stack& s, const std::string& caminho, std::string_view nome) {
  auto& it = raise(s, 6);
  it.set_argument("path", caminho);
  it.set_argument("member_name", nome);
}

}  // namespace

void ler_valor(std::string& destino, const std::string& caminho, const json::value& valor, stack& s) {
  const json::string* str = valor.get_string();
  if (str == nullptr) return wrong_type(s, caminho, "string", valor);
  destino = str->get_text();
}

void ler_valor(rejeicao& destino, const std::string& caminho, const json::value& valor, stack& s) {
  const json::object* obj = valor.get_object();
  if (obj == nullptr) return wrong_type(s, caminho, "object", valor);
  converter_objeto(destino, caminho, *obj, s);
}

void ler_valor(std::vector<rejeicao>& destino, const std::string& caminho, const json::value& valor, stack& s) {
  const json::array* arr = valor.get_array();
  if (arr == nullptr) return wrong_type(s, caminho, "array", valor);
  destino.clear();
  for (std::size_t i = 0; i < arr->size(); ++i) {
    rejeicao r;
    ler_valor(r, caminho + "[" + std::to_string(i) + "]", arr->get(i), s);
    if (s.failed()) return;
    destino.push_back(std::move(r));
  }
}

void obter_string(std::string& destino, std::string_view nome, const std::string& caminho, const json::object& objeto,
                  stack& s) {
  const json::value* v = objeto.find(nome);
  if (v == nullptr) return missing(s, caminho, nome);
  ler_valor(destino, caminho + "." + std::string(nome), *v, s);
}

void obter_string_opcional(velk::core::v6::optional<std::string>& destino, std::string_view nome,
                           const std::string& caminho, const json::object& objeto, stack& s) {
  destino.reset();
  const json::value* v = objeto.find(nome);
  if (v == nullptr) return;
  std::string texto;
  ler_valor(texto, caminho + "." + std::string(nome), *v, s);
  if (!s.failed()) destino = std::move(texto);
}

void obter_lista(std::vector<rejeicao>& destino, std::string_view nome, const std::string& caminho,
                 const json::object& objeto, stack& s) {
  const json::value* v = objeto.find(nome);
  if (v == nullptr) return missing(s, caminho, nome);
  ler_valor(destino, caminho + "." + std::string(nome), *v, s);
}

void converter_objeto(rejeicao& r, const std::string& caminho, const json::object& o, stack& s) {
  struct campo {
    const char* nome;
    std::string rejeicao::*membro;
  };
  static constexpr campo antes[] = {
      {"id", &rejeicao::id},
      {"motivo", &rejeicao::motivo},
      {"codigo_uf", &rejeicao::codigo_uf},
      {"numero", &rejeicao::numero},
      {"versao_layout", &rejeicao::versao_layout},
      {"codigo_status", &rejeicao::codigo_status},
      {"cnpj", &rejeicao::cnpj},
      {"modelo", &rejeicao::modelo},
      {"serie", &rejeicao::serie},
  };
  for (const campo& c : antes) {
    obter_string(r.*c.membro, c.nome, caminho, o, s);
    if (s.failed()) return;
  }
  obter_string_opcional(r.application_info, "application_info", caminho, o, s);
  if (s.failed()) return;
  obter_string(r.data_rejeicao, "data_rejeicao", caminho, o, s);
}

std::vector<rejeicao> converter_resposta(const velk::core::v6::byte_array& corpo, stack& s) {
  json::document doc;
  stack local;
  if (!doc.load(corpo, local)) {
    s = std::move(local);
    return {};
  }
  const std::string raiz = "<doc>";
  const json::value& v = doc.get_value();
  const json::object* obj = v.get_object();
  if (obj == nullptr) {
    wrong_type(s, raiz, "object", v);
    return {};
  }
  std::vector<rejeicao> lista;
  obter_lista(lista, "data", raiz, *obj, local);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  return lista;
}

}  // namespace tovra::rejeicoes_app::ws::data
