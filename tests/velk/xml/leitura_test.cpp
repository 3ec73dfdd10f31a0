// The reading of a document's beginning: what the visitor is told, that it
// reads no further than the visitor asks, and the rules of a whole reading
// up to there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/xml/leitura.h"
#include "velk/xml/result_category.h"

namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;

namespace {

// The marks as text: "<nome uri @Id=valor" for a start, "'texto" for a
// piece of text (joined with the pieces before it), ">nome" for an end,
// each with its depth.
struct registro {
  std::vector<std::string> marcos;
  bool operator()(const xml::marco& m) {
    const std::string nivel = std::to_string(m.get_profundidade());
    switch (m.get_tipo()) {
      case xml::marco::tipo::inicio: {
        std::string t = nivel + "<" + std::string(m.get_nome()) + " " + std::string(m.get_namespace_uri());
        if (const auto id = m.atributo("Id")) t += " @Id=" + *id;
        marcos.push_back(t);
        break;
      }
      case xml::marco::tipo::texto:
        if (!marcos.empty() && marcos.back().find('\'') != std::string::npos)
          marcos.back() += std::string(m.get_texto());
        else
          marcos.push_back(nivel + "'" + std::string(m.get_texto()));
        break;
      case xml::marco::tipo::fim:
        marcos.push_back(nivel + ">" + std::string(m.get_nome()));
        break;
    }
    return true;
  }
};

}  // namespace

TEST(xml_leitura, marcos_em_ordem_com_referencias_resolvidas) {
  const std::string texto =
      "<?xml version=\"1.0\"?><a:NFe xmlns:a=\"urn:x\"><infNFe Id=\"N&amp;1&#65;\" b:Id=\"outro\" "
      "xmlns:b=\"urn:b\"><x>A &lt;B&gt;<![CDATA[&c]]></x><!-- nada --><y/></infNFe></a:NFe>";
  registro r;
  res::stack s;
  ASSERT_TRUE(xml::ler(texto, std::ref(r), s)) << (s.failed() ? s.get_message() : "");
  const std::vector<std::string> esperados = {"1<NFe urn:x", "2<infNFe  @Id=N&1A", "3<x ", "3'A <B>&c", "3>x", "3<y ",
                                              "3>y",         "2>infNFe",           "1>NFe"};
  EXPECT_EQ(r.marcos, esperados);
}

// The visitor's false ends the reading there: what follows is not read, not
// even to find it broken.
TEST(xml_leitura, para_onde_o_visitante_pede) {
  int inicios = 0;
  res::stack s;
  EXPECT_TRUE(xml::ler(
      "<a><b>1</b><c>2</c><quebrado",
      [&](const xml::marco& m) {
        if (m.get_tipo() == xml::marco::tipo::inicio) ++inicios;
        return !(m.get_tipo() == xml::marco::tipo::fim && m.get_nome() == "b");
      },
      s));
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(inicios, 2);
}

// Before the visitor stops it, the reading keeps the rules of a whole one.
TEST(xml_leitura, regras_da_leitura_inteira) {
  struct caso {
    std::string texto;
    int codigo;
  };
  xml::load_options curtas;
  curtas.max_depth = 3;
  curtas.max_bytes = 64;
  const caso casos[] = {
      {"<a><b></a>", 1},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", 3},
      {"<a>&e;</a>", 1},
      {std::string(65, ' ') + "<a/>", 2},
      {"<a><b><c><d/></c></b></a>", 4},
  };
  for (const auto& c : casos) {
    res::stack s;
    registro r;
    EXPECT_FALSE(xml::ler(c.texto, std::ref(r), s, curtas)) << c.texto;
    ASSERT_TRUE(s.failed()) << c.texto;
    EXPECT_EQ(s.get_category(), xml::load_result_category::instance()) << c.texto;
    EXPECT_EQ(s.get_value(), c.codigo) << c.texto;
  }
  res::stack s;
  registro r;
  EXPECT_TRUE(xml::ler("<a><b><c/></b></a>", std::ref(r), s, curtas));
}
