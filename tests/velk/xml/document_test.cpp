#include <gtest/gtest.h>

#include <string>

#include "velk/xml/detail/libxml2.h"
#include "velk/xml/document.h"
#include "velk/xml/result_category.h"

namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;

namespace {

std::string salvar(const xml::document& d) {
  res::stack s;
  auto bytes = d.save(s);
  EXPECT_FALSE(s.failed());
  return std::string(bytes.chars(), bytes.size());
}

}  // namespace

TEST(xml_document, le_namespaces_atributos_cdata_e_grava_de_volta) {
  const std::string texto =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\n"
      "  <infNFe Id=\"NFe1\" versao=\"4.00\"><xNome>A &amp; B &lt;C&gt;</xNome></infNFe>\n"
      "  <infNFeSupl><qrCode><![CDATA[https://x/?p=1&q=2]]></qrCode></infNFeSupl>\n"
      "  <ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo/></ds:Signature>\n"
      "</NFe>";
  xml::document d;
  res::stack s;
  ASSERT_TRUE(d.load(texto, s));
  const auto* raiz = d.get_root();
  ASSERT_NE(raiz, nullptr);
  EXPECT_EQ(raiz->get_name(), "NFe");
  EXPECT_EQ(raiz->get_namespace_uri(), "http://www.portalfiscal.inf.br/nfe");
  const auto* inf = raiz->find_child("infNFe");
  ASSERT_NE(inf, nullptr);
  EXPECT_EQ(inf->get_namespace_uri(), "http://www.portalfiscal.inf.br/nfe");
  ASSERT_NE(inf->find_attribute("Id"), nullptr);
  EXPECT_EQ(inf->find_attribute("Id")->get_value(), "NFe1");
  EXPECT_EQ(inf->find_child("xNome")->get_text(), "A & B <C>");
  const auto* qr = raiz->find_path({"infNFeSupl", "qrCode"});
  ASSERT_NE(qr, nullptr);
  ASSERT_EQ(qr->get_children().size(), 1u);
  EXPECT_EQ(qr->get_children()[0].get_kind(), xml::element::kind::cdata);
  const auto* sig = raiz->find_child("Signature");
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(sig->get_prefix(), "ds");
  EXPECT_EQ(sig->get_namespace_uri(), "http://www.w3.org/2000/09/xmldsig#");

  EXPECT_EQ(salvar(d),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\">"
            "<xNome>A &amp; B &lt;C&gt;</xNome></infNFe><infNFeSupl><qrCode><![CDATA[https://x/?p=1&q=2]]>"
            "</qrCode></infNFeSupl><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
            "<ds:SignedInfo/></ds:Signature></NFe>");

  // What is written reads back to the same tree.
  xml::document de_novo;
  ASSERT_TRUE(de_novo.load(salvar(d), s));
  EXPECT_EQ(de_novo, d);
}

TEST(xml_document, copia_e_profunda_e_raiz_e_unica) {
  xml::element nfe("NFe", {"", "http://www.portalfiscal.inf.br/nfe"});
  nfe.append_text_child("a", "1");
  nfe.find_child("a")->set_attribute("x", "1");
  xml::element copia = nfe;
  copia.find_child("a")->set_text("2");
  copia.find_child("a")->set_attribute("x", "2");
  copia.add_namespace({"ds", "http://www.w3.org/2000/09/xmldsig#"});
  EXPECT_EQ(nfe.find_child("a")->get_text(), "1");
  EXPECT_EQ(nfe.find_child("a")->find_attribute("x")->get_value(), "1");
  EXPECT_EQ(nfe.get_namespaces().size(), 1u);
  EXPECT_NE(copia, nfe);
  copia = nfe;
  EXPECT_EQ(copia, nfe);

  xml::document d;
  res::stack s;
  EXPECT_TRUE(d.append_node(nfe, s));
  EXPECT_FALSE(d.append_node(copia, s));
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.get_category(), xml::document_result_category::instance());
  EXPECT_EQ(s.get_value(), 1);
  s.reset();
  xml::document vazio;
  EXPECT_FALSE(vazio.append_node(xml::element::text("x"), s));
  vazio.save(s);
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s.get_value(), 3);
}

TEST(xml_document, texto_hostil_e_recusado) {
  std::string fundo;
  for (int i = 0; i < 100; ++i) fundo += "<a>";
  for (int i = 0; i < 100; ++i) fundo += "</a>";
  std::string muito_fundo;
  for (int i = 0; i < 100000; ++i) muito_fundo += "<a>";
  struct caso {
    const char* nome;
    std::string texto;
    int codigo;
  };
  const caso casos[] = {
      {"expansao de entidades",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;&c;&c;&c;</r>",
       3},
      {"entidade externa", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
       3},
      {"dtd externa", "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"http://example.com/r.dtd\"><r/>", 3},
      {"entidade indefinida", "<r>&x;</r>", 1},
      {"profundidade", fundo, 4},
      {"profundidade enorme", muito_fundo, 4},
      {"mal formado", "<a><b></a>", 1},
      {"vazio", "", 1},
      {"sem raiz", "<?xml version=\"1.0\"?>", 1},
  };
  for (const auto& c : casos) {
    xml::document d;
    res::stack s;
    EXPECT_FALSE(d.load(c.texto, s)) << c.nome;
    ASSERT_TRUE(s.failed()) << c.nome;
    EXPECT_EQ(s.get_category(), xml::load_result_category::instance()) << c.nome;
    EXPECT_EQ(s.get_value(), c.codigo) << c.nome;
    EXPECT_FALSE(d.has_root()) << c.nome;
  }

  xml::document d;
  res::stack s;
  EXPECT_FALSE(d.load("<r>123456</r>", s, {.max_bytes = 8, .max_depth = 64}));
  EXPECT_EQ(s.get_value(), 2);
}

TEST(xml_c14n, subarvore_recebe_namespace_herdado_e_atributos_ordenados) {
  xml::document d;
  res::stack s;
  ASSERT_TRUE(
      d.load("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe1\">"
             "<a>x &amp; y</a><b/></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></NFe>",
             s));
  auto doc = xml::detail::para_libxml2(d);
  xmlNode* inf = xmlDocGetRootElement(doc.get())->children;
  std::string canonico;
  ASSERT_TRUE(xml::detail::c14n(doc.get(), inf, canonico, s));
  EXPECT_EQ(canonico,
            "<infNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" Id=\"NFe1\" versao=\"4.00\">"
            "<a>x &amp; y</a><b></b></infNFe>");
}

TEST(xml_document, gravar_recusa_texto_que_xml_nao_representa) {
  struct caso {
    const char* nome;
    std::string texto;
    bool valido;
  };
  const caso casos[] = {
      {"acentos", "ação é ü €", true},     {"tab e quebra", "a\tb\nc\rd", true}, {"controle", "a\x01b", false},
      {"utf-8 truncado", "a\xC3", false},  {"sobrelongo", "\xC0\xAF", false},    {"substituto", "\xED\xA0\x80", false},
      {"emoji", "\xF0\x9F\x98\x80", true}, {"byte F5", "a\xF5\x80\x80", false},  {"byte F8", "\xF8\x88\x80\x80", false},
      {"byte FF", "\xFF\x80\x80", false},
  };
  for (const auto& c : casos) {
    xml::element e("a");
    e.set_text(c.texto);
    xml::document d(e);
    res::stack s;
    d.save(s);
    EXPECT_EQ(!s.failed(), c.valido) << c.nome;
    xml::element com_atributo("a");
    com_atributo.set_attribute("x", c.texto);
    EXPECT_EQ(xml::find_invalid_text(com_atributo) == nullptr, c.valido) << c.nome;
    // Below the root, in a text or an attribute: the element that holds it is named.
    xml::element raiz("r");
    raiz.append_child(com_atributo);
    raiz.append_child(xml::element("b")).append_child(xml::element::cdata(c.texto));
    res::stack s2;
    xml::save(raiz, s2);
    EXPECT_EQ(!s2.failed(), c.valido) << c.nome;
    if (!c.valido) {
      EXPECT_EQ(s2.get_value(), 4) << c.nome;
      EXPECT_EQ(s2.get_argument_range()[0].get_value(), "texto inválido em a") << c.nome;
    }
  }
}

TEST(xml_document, elemento_gravado_sem_copia_como_o_documento) {
  xml::element nfe("NFe", {"", "http://www.portalfiscal.inf.br/nfe"});
  nfe.append_child(xml::element("infNFe")).set_attribute("Id", "NFe1");
  nfe.find_child("infNFe")->append_text_child("x", "a<b");
  nfe.append_child(xml::element("Signature", {"ds", "http://www.w3.org/2000/09/xmldsig#"}));
  nfe.append_child(xml::element("vazio"));
  res::stack s;
  const auto direto = xml::save(nfe, s);
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(std::string(direto.chars(), direto.size()), salvar(xml::document(nfe)));

  for (const auto& no : {xml::element::text("x"), xml::element()}) {
    res::stack falha;
    EXPECT_TRUE(xml::save(no, falha).empty());
    EXPECT_EQ(falha.get_category(), xml::document_result_category::instance());
    EXPECT_EQ(falha.get_value(), 2);
  }
}

// Written inside a parent that declares the default namespace, an element is
// the text of a copy without its own declaration of it: only that one is left
// out, prefixed declarations stay, and invalid text is still named.
TEST(xml_document, elemento_escrito_dentro_do_pai_como_a_copia_sem_o_namespace_padrao) {
  xml::element com_prefixo("NFe", {"", "http://www.portalfiscal.inf.br/nfe"});
  com_prefixo.add_namespace({"ds", "http://www.w3.org/2000/09/xmldsig#"});
  com_prefixo.set_attribute("versao", "4.00");
  com_prefixo.append_text_child("x", "a<b");
  xml::element sem_padrao("protNFe", {"p", "urn:p"});
  sem_padrao.append_child(xml::element("vazio"));
  xml::element ruim("NFe", {"", "urn:a"});
  ruim.append_child(xml::element("y")).set_attribute("z", "a\x01");
  for (const auto* e : {&com_prefixo, &sem_padrao, &ruim}) {
    SCOPED_TRACE(e->get_name());
    xml::element copia = *e;
    copia.remove_namespace("");
    std::string escrito = "<pai>";
    const xml::element* invalido = xml::append_inside(*e, escrito);
    EXPECT_EQ(escrito, "<pai>" + copia.get_contents());
    EXPECT_EQ(invalido == nullptr, xml::find_invalid_text(*e) == nullptr);
    if (invalido != nullptr) {
      EXPECT_EQ(invalido->get_name(), "y");
    }
  }
}
