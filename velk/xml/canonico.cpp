#include "velk/xml/detail/canonico.h"

#include "escrita.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace velk::xml::v6::detail {

namespace {

constexpr std::string_view uri_xml = "http://www.w3.org/XML/1998/namespace";

// One namespace in scope.
struct em_escopo {
  std::string_view prefixo;
  std::string_view uri;
};

// The namespaces in scope at an element, the nearest declaration of each
// prefix winning, and what the nearest rendered ancestor has rendered.
class escopo {
 public:
  const em_escopo* achar(std::string_view prefixo) const {
    for (auto it = itens_.rbegin(); it != itens_.rend(); ++it)
      if (it->prefixo == prefixo) return &*it;
    return nullptr;
  }
  std::size_t tamanho() const { return itens_.size(); }
  void cortar(std::size_t n) { itens_.resize(n); }
  void declarar(std::string_view prefixo, std::string_view uri) { itens_.push_back({prefixo, uri}); }
  const std::vector<em_escopo>& itens() const { return itens_; }

 private:
  std::vector<em_escopo> itens_;
};

// The declarations an element adds, as the conversion into libxml2 makes
// them: its own (the first of a prefix on the element wins), then its own
// namespace when its prefix is not in scope.
void entrar(escopo& e, const element& el) {
  const std::size_t inicio = e.tamanho();
  for (const auto& ns : el.get_namespaces()) {
    bool repetido = false;
    for (std::size_t i = inicio; i < e.tamanho(); ++i)
      if (e.itens()[i].prefixo == ns.prefix) repetido = true;
    if (!repetido) e.declarar(ns.prefix, ns.uri);
  }
  if (!el.get_namespace_uri().empty() && el.get_prefix() != "xml" && e.achar(el.get_prefix()) == nullptr)
    e.declarar(el.get_prefix(), el.get_namespace_uri());
}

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
        return "&#xD;";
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
      case '"':
        return "&quot;";
      case '\t':
        return "&#x9;";
      case '\n':
        return "&#xA;";
      case '\r':
        return "&#xD;";
      default:
        return nullptr;
    }
  });
}

struct atributo_canonico {
  std::string_view uri;
  std::string_view prefixo;
  std::string_view nome;
  std::string_view valor;
};

class canonicalizador {
 public:
  explicit canonicalizador(std::string& saida) : saida_(saida) {}

  void apice(const element& alvo, std::span<const element* const> ancestrais) {
    for (const element* a : ancestrais) entrar(escopo_, *a);
    // xml: attributes of the ancestors are inherited by the apex, the
    // nearest one of each name winning over those further up.
    for (auto it = ancestrais.rbegin(); it != ancestrais.rend(); ++it) {
      for (const auto& a : (*it)->get_attributes()) {
        if (a.get_prefix() != "xml") continue;
        const bool tem = std::any_of(herdados_.begin(), herdados_.end(),
                                     [&](const attribute* h) { return h->get_name() == a.get_name(); });
        if (!tem) herdados_.push_back(&a);
      }
    }
    elemento(alvo, true);
  }

 private:
  void no(const element& e) {
    switch (e.get_kind()) {
      case element::kind::text:
      case element::kind::cdata:
        escapar_texto(e.get_content(), saida_);
        return;
      case element::kind::element:
        elemento(e, false);
        return;
    }
  }

  void elemento(const element& e, bool apice) {
    const std::size_t escopo_antes = escopo_.tamanho();
    const std::size_t renderizados_antes = renderizados_.size();
    entrar(escopo_, e);

    // The element's name: its prefix only when it resolves.
    const bool prefixado = !e.get_prefix().empty() && (e.get_prefix() == "xml" || escopo_.achar(e.get_prefix()));
    const std::size_t inicio_nome = saida_.size() + 1;
    saida_ += '<';
    if (prefixado) {
      saida_ += e.get_prefix();
      saida_ += ':';
    }
    saida_ += e.get_name();
    const std::size_t tamanho_nome = saida_.size() - inicio_nome;

    // Below the apex only an element that declares something can render a
    // namespace: everything else in its scope its parent has rendered.
    if (apice || escopo_.tamanho() != escopo_antes) namespaces();
    atributos(e, apice);
    saida_ += '>';
    for (const auto& filho : e.get_children()) no(filho);
    saida_ += "</";
    saida_.append(saida_, inicio_nome, tamanho_nome);
    saida_ += '>';

    if (escopo_.tamanho() != escopo_antes) escopo_.cortar(escopo_antes);
    if (renderizados_.size() != renderizados_antes) renderizados_.resize(renderizados_antes);
  }

  // The rendered value of a prefix in the nearest rendered ancestor, or
  // nullptr when none rendered it.
  const em_escopo* renderizado(std::string_view prefixo) const {
    for (auto it = renderizados_.rbegin(); it != renderizados_.rend(); ++it)
      if (it->prefixo == prefixo) return &*it;
    return nullptr;
  }

  void namespaces() {
    // Every namespace in scope (the nearest declaration of each prefix) that
    // the output ancestors have not rendered with the same value.
    std::vector<em_escopo> novos;
    bool tem_padrao = false;
    const auto& itens = escopo_.itens();
    for (std::size_t i = itens.size(); i-- > 0;) {
      const auto& ns = itens[i];
      bool sombra = false;
      for (std::size_t j = i + 1; j < itens.size(); ++j)
        if (itens[j].prefixo == ns.prefixo) sombra = true;
      if (sombra || (ns.prefixo == "xml" && ns.uri == uri_xml)) continue;
      if (ns.prefixo.empty()) tem_padrao = true;
      const em_escopo* r = renderizado(ns.prefixo);
      const bool ja = r ? r->uri == ns.uri : (ns.prefixo.empty() && ns.uri.empty());
      if (!ja) novos.push_back(ns);
    }
    for (const auto& ns : novos) renderizados_.push_back(ns);
    // No default namespace in scope under an ancestor that rendered one.
    if (!tem_padrao) {
      const em_escopo* r = renderizado("");
      if (r && !r->uri.empty()) {
        saida_ += " xmlns=\"\"";
        renderizados_.push_back({"", ""});
      }
    }
    std::sort(novos.begin(), novos.end(), [](const em_escopo& a, const em_escopo& b) { return a.prefixo < b.prefixo; });
    for (const auto& ns : novos) {
      if (ns.prefixo.empty()) {
        saida_ += " xmlns=\"";
      } else {
        saida_ += " xmlns:";
        saida_ += ns.prefixo;
        saida_ += "=\"";
      }
      saida_ += ns.uri;
      saida_ += '"';
    }
  }

  void atributos(const element& e, bool apice) {
    if (!apice && e.get_attributes().empty()) return;
    atributos_.clear();
    for (const auto& a : e.get_attributes()) {
      std::string_view uri;
      std::string_view prefixo;
      if (!a.get_prefix().empty()) {
        if (a.get_prefix() == "xml") {
          uri = uri_xml;
          prefixo = "xml";
        } else if (const em_escopo* ns = escopo_.achar(a.get_prefix())) {
          uri = ns->uri;
          prefixo = ns->prefixo;
        }
      }
      atributos_.push_back({uri, prefixo, a.get_name(), a.get_value()});
    }
    if (apice) {
      for (const attribute* h : herdados_) {
        const bool proprio = std::any_of(atributos_.begin(), atributos_.end(), [&](const atributo_canonico& a) {
          return a.uri == uri_xml && a.nome == h->get_name();
        });
        if (!proprio) atributos_.push_back({uri_xml, "xml", h->get_name(), h->get_value()});
      }
    }
    if (atributos_.size() > 1) {
      std::stable_sort(atributos_.begin(), atributos_.end(),
                       [](const atributo_canonico& a, const atributo_canonico& b) {
                         if (a.uri != b.uri) return a.uri < b.uri;
                         return a.nome < b.nome;
                       });
    }
    for (const auto& a : atributos_) {
      saida_ += ' ';
      if (!a.prefixo.empty()) {
        saida_ += a.prefixo;
        saida_ += ':';
      }
      saida_ += a.nome;
      saida_ += "=\"";
      escapar_atributo(a.valor, saida_);
      saida_ += '"';
    }
  }

  std::string& saida_;
  escopo escopo_;
  std::vector<em_escopo> renderizados_;
  std::vector<const attribute*> herdados_;
  std::vector<atributo_canonico> atributos_;
};

}  // namespace

void canonicalizar(const element& alvo, std::span<const element* const> ancestrais, std::string& saida) {
  canonicalizador c(saida);
  c.apice(alvo, ancestrais);
}

}  // namespace velk::xml::v6::detail
