#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/xml/detail/canonico.h"
#include "velk/xml/detail/libxml2.h"
#include "velk/xml/document.h"

namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;

namespace {

// The subtree at `caminho` (child element names from the root) canonicalised
// both ways: straight from the tree, and by libxml2 over the tree converted
// into its document, which is what signatures were made with before.
struct formas {
  std::string direta;
  std::string libxml2;
};

formas canonicas(const xml::element& raiz, const std::vector<std::string>& caminho) {
  std::vector<const xml::element*> ancestrais;
  const xml::element* alvo = &raiz;
  auto doc = xml::detail::para_libxml2(raiz);
  xmlNode* no = xmlDocGetRootElement(doc.get());
  for (const auto& nome : caminho) {
    ancestrais.push_back(alvo);
    alvo = alvo->find_child(nome);
    xmlNode* c = no->children;
    while (c && !(c->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(c->name))) c = c->next;
    no = c;
    if (alvo == nullptr || no == nullptr) return {};
  }
  formas f;
  xml::detail::canonicalizar(*alvo, ancestrais, f.direta);
  res::stack s;
  EXPECT_TRUE(xml::detail::c14n(doc.get(), no, f.libxml2, s));
  return f;
}

xml::element ler(const std::string& texto) {
  xml::document d;
  res::stack s;
  EXPECT_TRUE(d.load(texto, s)) << texto;
  return d.get_root() ? *d.get_root() : xml::element();
}

}  // namespace

TEST(xml_canonico, igual_ao_c14n_da_libxml2) {
  struct caso {
    const char* nome;
    std::string xml;
    std::vector<std::string> caminho;
    const char* esperado;  // checked by hand for the cases that show a rule
  };
  const caso casos[] = {
      {"inherited default namespace, attributes sorted, text and attribute escapes",
       "<NFe xmlns=\"urn:nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\" a=\"q&quot;&amp;&lt;&gt;&#9;&#10;&#13;\">"
       "<x>a &amp; b &lt; c &gt; d&#13;e</x><vazio/></infNFe><Signature/></NFe>",
       {"infNFe"},
       "<infNFe xmlns=\"urn:nfe\" Id=\"NFe1\" a=\"q&quot;&amp;&lt;>&#x9;&#xA;&#xD;\" versao=\"4.00\">"
       "<x>a &amp; b &lt; c &gt; d&#xD;e</x><vazio></vazio></infNFe>"},
      {"default namespace changed below and back",
       "<r xmlns=\"urn:a\"><s><t xmlns=\"urn:b\"><u xmlns=\"urn:a\"><v/></u></t></s></r>",
       {"s"},
       nullptr},
      {"prefixes: sorted declarations, attributes by namespace then name",
       "<r xmlns:b=\"urn:b\" xmlns:a=\"urn:z\" xmlns=\"urn:d\"><a:s z=\"1\" b:y=\"2\" a:x=\"3\" b:a=\"4\">"
       "<b:t a:k=\"5\"/></a:s></r>",
       {"s"},
       nullptr},
      {"a declaration repeated below is not rendered again",
       "<r xmlns:p=\"urn:p\"><s><p:t xmlns:p=\"urn:p\"><p:u xmlns:p=\"urn:q\"/></p:t></s></r>",
       {"s"},
       nullptr},
      {"undeclared default below a default", "<r xmlns=\"urn:a\"><s><t xmlns=\"\"><u/></t></s></r>", {"s"}, nullptr},
      {"cdata becomes escaped text", "<r><s><![CDATA[a<b & c]]>]]&gt;</s></r>", {"s"}, "<s>a&lt;b &amp; c]]&gt;</s>"},
      {"xml attributes of ancestors are inherited by the apex",
       "<r xml:lang=\"pt\" xml:space=\"preserve\"><s xml:lang=\"en\"><t/></s><q><t/></q></r>",
       {"q"},
       nullptr},
      {"utf-8 text is copied as it is", "<r><s>ação ü €</s></r>", {"s"}, "<s>ação ü €</s>"},
      {"signed info below a signature in its own namespace",
       "<NFe xmlns=\"urn:nfe\"><infNFe/><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
       "<SignedInfo><Reference URI=\"#NFe1\"><DigestValue>abc=</DigestValue></Reference></SignedInfo>"
       "</Signature></NFe>",
       {"Signature", "SignedInfo"},
       nullptr},
  };
  for (const auto& c : casos) {
    const auto f = canonicas(ler(c.xml), c.caminho);
    EXPECT_FALSE(f.libxml2.empty()) << c.nome;
    EXPECT_EQ(f.direta, f.libxml2) << c.nome;
    if (c.esperado) {
      EXPECT_EQ(f.direta, c.esperado) << c.nome;
    }
  }
}

TEST(xml_canonico, arvores_montadas_em_codigo) {
  // An element with a namespace that nothing declares declares it itself,
  // as the conversion into libxml2 does; an unresolved prefix is dropped.
  xml::element raiz("NFe", {"", "urn:nfe"});
  xml::element inf("infNFe");
  xml::element proprio("x");
  proprio.set_namespace_uri("urn:outro");
  proprio.set_prefix("o");
  proprio.append_text_child("y", "1");
  inf.append_child(std::move(proprio));
  xml::element solto("z");
  solto.set_prefix("semdono");
  inf.append_child(std::move(solto));
  inf.append_child(xml::element::text("t\r\n"));
  inf.set_attribute("b", "2");
  inf.set_attribute("a", "1");
  raiz.append_child(std::move(inf));
  xml::element assinatura("Signature", {"", "http://www.w3.org/2000/09/xmldsig#"});
  assinatura.append_child(xml::element("SignedInfo")).append_text_child("DigestValue", "d");
  raiz.append_child(std::move(assinatura));

  for (const std::vector<std::string>& caminho :
       {std::vector<std::string>{"infNFe"}, std::vector<std::string>{"Signature", "SignedInfo"}}) {
    const auto f = canonicas(raiz, caminho);
    EXPECT_FALSE(f.libxml2.empty()) << caminho.back();
    EXPECT_EQ(f.direta, f.libxml2) << caminho.back();
  }
}
