#include "escrita.h"

namespace velk::xml::v6::detail {

namespace {

// Appends t escaped by `troca`, checking in the same pass that it is valid
// XML text; the runs of plain ASCII between replacements are copied whole.
template <class Troca>
bool escapar_validando(std::string_view t, std::string& saida, Troca troca) {
  static constexpr auto atencao = tabela_de_atencao<Troca>(true);
  bool valido = true;
  std::size_t inicio = 0;
  std::size_t i = 0;
  const std::size_t n = t.size();
  for (;;) {
    while (i < n && !atencao[static_cast<unsigned char>(t[i])]) ++i;
    if (i == n) break;
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
      const std::size_t k = caractere_valido(t, i);
      valido = valido && k != 0;
      i += k == 0 ? 1 : k;
      continue;
    }
    if (const char* r = troca(static_cast<char>(c))) {
      saida.append(t.data() + inicio, i - inicio);
      saida += r;
      inicio = i + 1;
    }
    ++i;
  }
  saida.append(t.data() + inicio, n - inicio);
  return valido;
}

bool escapar_texto(std::string_view t, std::string& saida) {
  return escapar_validando(t, saida, [](char c) -> const char* {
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

bool escapar_atributo(std::string_view t, std::string& saida) {
  return escapar_validando(t, saida, [](char c) -> const char* {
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

namespace {

// Writes `e` and remembers in `ruim` the first element with invalid text.
class escritor {
 public:
  explicit escritor(std::string& saida) : saida_(saida) {}

  const element* ruim() const { return ruim_; }

  // With `padrao_herdado`, the element's own declaration of the default
  // namespace is left out: its parent in the output declares it.
  void elemento(const element& e, bool padrao_herdado = false) {
    saida_ += '<';
    const std::size_t inicio_nome = saida_.size();
    if (!e.get_prefix().empty()) {
      saida_ += e.get_prefix();
      saida_ += ':';
    }
    saida_ += e.get_name();
    const std::size_t tamanho_nome = saida_.size() - inicio_nome;
    for (const auto& ns : e.get_namespaces()) {
      if (padrao_herdado && ns.prefix.empty()) {
        padrao_herdado = false;
        continue;
      }
      saida_ += ns.prefix.empty() ? " xmlns" : " xmlns:";
      saida_ += ns.prefix;
      saida_ += "=\"";
      escapar_atributo(ns.uri, saida_);
      saida_ += '"';
    }
    for (const auto& a : e.get_attributes()) {
      saida_ += ' ';
      if (!a.get_prefix().empty()) {
        saida_ += a.get_prefix();
        saida_ += ':';
      }
      saida_ += a.get_name();
      saida_ += "=\"";
      marcar(escapar_atributo(a.get_value(), saida_), e);
      saida_ += '"';
    }
    if (e.get_children().empty()) {
      saida_ += "/>";
      return;
    }
    saida_ += '>';
    for (const auto& filho : e.get_children()) {
      switch (filho.get_kind()) {
        case element::kind::text:
          marcar(escapar_texto(filho.get_content(), saida_), e);
          break;
        case element::kind::cdata:
          marcar(is_valid_text(filho.get_content()), e);
          escrever_cdata(filho.get_content(), saida_);
          break;
        case element::kind::element:
          elemento(filho);
          break;
      }
    }
    saida_ += "</";
    saida_.append(saida_, inicio_nome, tamanho_nome);
    saida_ += '>';
  }

 private:
  void marcar(bool valido, const element& e) {
    if (!valido && ruim_ == nullptr) ruim_ = &e;
  }

  std::string& saida_;
  const element* ruim_ = nullptr;
};

}  // namespace

const element* escrever(const element& e, std::string& saida) {
  switch (e.get_kind()) {
    case element::kind::text:
      return escapar_texto(e.get_content(), saida) ? nullptr : &e;
    case element::kind::cdata:
      escrever_cdata(e.get_content(), saida);
      return is_valid_text(e.get_content()) ? nullptr : &e;
    case element::kind::element:
      break;
  }
  escritor w(saida);
  w.elemento(e);
  return w.ruim();
}

const element* escrever_dentro(const element& e, std::string& saida) {
  if (!e.is_element()) return escrever(e, saida);
  escritor w(saida);
  w.elemento(e, true);
  return w.ruim();
}

}  // namespace velk::xml::v6::detail
