#include "escrita.h"

namespace velk::xml::v6::detail {

namespace {

void escapar_texto(std::string_view t, std::string& saida) {
  escapar(t, saida, [](char c) -> const char* {
    switch (c) {
      case '&':
        return "&amp;";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      case '\r':
        return "&#13;";
      default:
        return nullptr;
    }
  });
}

void escapar_atributo(std::string_view t, std::string& saida) {
  escapar(t, saida, [](char c) -> const char* {
    switch (c) {
      case '&':
        return "&amp;";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      case '"':
        return "&quot;";
      case '\t':
        return "&#9;";
      case '\n':
        return "&#10;";
      case '\r':
        return "&#13;";
      default:
        return nullptr;
    }
  });
}

void escrever_cdata(std::string_view t, std::string& saida) {
  // "]]>" cannot appear inside one section: split it across two.
  saida += "<![CDATA[";
  std::size_t inicio = 0;
  for (std::size_t p = t.find("]]>"); p != std::string_view::npos; p = t.find("]]>", inicio)) {
    saida.append(t.substr(inicio, p + 2 - inicio));
    saida += "]]><![CDATA[";
    inicio = p + 2;
  }
  saida.append(t.substr(inicio));
  saida += "]]>";
}

}  // namespace

void escrever(const element& e, std::string& saida) {
  switch (e.get_kind()) {
    case element::kind::text:
      escapar_texto(e.get_content(), saida);
      return;
    case element::kind::cdata:
      escrever_cdata(e.get_content(), saida);
      return;
    case element::kind::element:
      break;
  }
  saida += '<';
  const std::size_t inicio_nome = saida.size();
  if (!e.get_prefix().empty()) {
    saida += e.get_prefix();
    saida += ':';
  }
  saida += e.get_name();
  const std::size_t tamanho_nome = saida.size() - inicio_nome;
  for (const auto& ns : e.get_namespaces()) {
    saida += ns.prefix.empty() ? " xmlns" : " xmlns:";
    saida += ns.prefix;
    saida += "=\"";
    escapar_atributo(ns.uri, saida);
    saida += '"';
  }
  for (const auto& a : e.get_attributes()) {
    saida += ' ';
    if (!a.get_prefix().empty()) {
      saida += a.get_prefix();
      saida += ':';
    }
    saida += a.get_name();
    saida += "=\"";
    escapar_atributo(a.get_value(), saida);
    saida += '"';
  }
  if (e.get_children().empty()) {
    saida += "/>";
    return;
  }
  saida += '>';
  for (const auto& filho : e.get_children()) escrever(filho, saida);
  saida += "</";
  saida.append(saida, inicio_nome, tamanho_nome);
  saida += '>';
}

}  // namespace velk::xml::v6::detail
