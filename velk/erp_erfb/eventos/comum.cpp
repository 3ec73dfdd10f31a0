#include "comum.h"

#include <cstdio>

#include "velk/core/converter.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::eventos {

bool invalido(res::stack& stack, std::string_view campo, std::string_view motivo) {
  res::push<requisicao::requisicao_result_category, 1>(stack, campo, motivo);
  return false;
}

namespace {

// The next code point of UTF-8 text, or -1 when the bytes are not UTF-8.
long proximo(std::string_view t, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(t[i++]);
  if (c < 0x80) return c;
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0) return -1;
  long cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= t.size() || (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (static_cast<unsigned char>(t[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

bool texto_valido(std::string_view texto, std::size_t minimo, std::size_t maximo) {
  if (texto.empty()) return minimo == 0;
  // The layout's strings take the characters from space to U+00FF, with no
  // blank at either end.
  std::size_t n = 0;
  for (std::size_t i = 0; i < texto.size();) {
    const long cp = proximo(texto, i);
    if (cp < 0x20 || cp == 0x7F || cp > 0xFF) return false;
    ++n;
  }
  if (texto.front() == ' ' || texto.back() == ' ') return false;
  return n >= minimo && n <= maximo;
}

bool data_hora_valida(const core::datetime& dh) {
  if (dh.is_empty() || !dh.is_valid()) return false;
  const int ano = dh.get_date().get_year();
  const int offset = dh.get_offset();
  return ano >= 2000 && ano <= 2099 && offset % 3600 == 0 && offset >= -11 * 3600 && offset <= 12 * 3600;
}

std::string texto_data_hora(const core::datetime& dh) {
  std::string t;
  core::to_text(dh, t);
  return t;
}

std::string texto_data(const core::date& d) {
  std::string t;
  core::to_text(d, t);
  return t;
}

bool ler_data_hora(std::string_view texto, core::datetime& dh) {
  if (core::from_text(dh, texto) == 0) return true;
  return core::from_text(dh, std::string(texto) + "Z") == 0;
}

bool texto_decimal(const core::decimal& valor, std::uint16_t casas, std::size_t inteiros, std::string& saida) {
  core::decimal v = valor;
  if (v.get_number() < 0 || !v.rescale(casas)) return false;
  std::string digitos = std::to_string(v.get_number());
  if (digitos.size() <= casas) digitos.insert(0, casas + 1 - digitos.size(), '0');
  const std::size_t n_inteiros = digitos.size() - casas;
  if (n_inteiros > inteiros) return false;
  saida = digitos.substr(0, n_inteiros);
  if (casas > 0) saida += "." + digitos.substr(n_inteiros);
  return true;
}

bool ler_decimal(std::string_view texto, core::decimal& valor) { return core::from_text(valor, texto) == 0; }

bool protocolo_valido(std::uint64_t protocolo) {
  const std::string t = std::to_string(protocolo);
  return t.size() == 15 || t.size() == 17;
}

std::string texto_numero(std::uint64_t n) { return std::to_string(n); }

bool ler_numero(std::string_view texto, std::uint64_t& n) {
  if (texto.empty() || texto.size() > 19) return false;
  n = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

std::string texto_ambiente(ambiente a) { return a == ambiente::producao ? "1" : "2"; }

bool ler_ambiente(std::string_view texto, ambiente& a) {
  if (texto == "1")
    a = ambiente::producao;
  else if (texto == "2")
    a = ambiente::homologacao;
  else
    return false;
  return true;
}

namespace {

xml::element copiar(const xml::element& e, const std::string& ns_pai) {
  if (!e.is_element()) return e;
  xml::element c(e.get_name());
  const std::string& ns = e.get_namespace_uri();
  if (ns != ns_pai && !ns.empty()) c.add_namespace({"", ns});
  c.set_namespace_uri(ns);
  for (const auto& a : e.get_attributes())
    if (a.get_prefix().empty()) c.add_attribute(a);
  for (const auto& f : e.get_children()) c.append_child(copiar(f, ns.empty() ? ns_pai : ns));
  return c;
}

const xml::element* procurar(const xml::element& e, std::string_view nome, int profundidade) {
  if (!e.is_element()) return nullptr;
  if (e.get_name() == nome) return &e;
  if (profundidade == 0) return nullptr;
  for (const auto& f : e.get_children())
    if (const auto* r = procurar(f, nome, profundidade - 1)) return r;
  return nullptr;
}

}  // namespace

xml::element isolar(const xml::element& e) {
  xml::element c = copiar(e, "");
  if (c.get_namespaces().empty() && !e.get_namespace_uri().empty()) c.add_namespace({"", e.get_namespace_uri()});
  return c;
}

const xml::element* localizar(const xml::element& e, std::string_view nome) { return procurar(e, nome, 5); }

bool filho_texto(const xml::element& e, std::string_view nome, std::string& saida, res::stack& stack) {
  const auto* f = e.find_child(nome);
  if (f == nullptr) {
    res::push<sefaz_data_result_category, 7>(stack, e.get_name() + "/" + std::string(nome));
    return false;
  }
  saida = f->get_text();
  return true;
}

bool filho_opcional(const xml::element& e, std::string_view nome, std::string& saida) {
  const auto* f = e.find_child(nome);
  if (f == nullptr) return false;
  saida = f->get_text();
  return true;
}

bool mal_formado(res::stack& stack, const xml::element& e, std::string_view nome) {
  res::push<sefaz_data_result_category, 1>(stack, e.get_name() + "/" + std::string(nome));
  return false;
}

xml::element com_texto(const char* nome, std::string texto) {
  xml::element e(nome);
  e.set_text(std::move(texto));
  return e;
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::eventos
