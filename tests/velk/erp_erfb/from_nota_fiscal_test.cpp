#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/certificates.h"
#include "support/paths.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/fiscal/nota_fiscal.h"
#include "velk/erp/fiscal/tributacao.h"
#include "velk/xml/schema.h"
#include "nota_exemplo.h"
#include "xmldsig.h"

namespace erfb = velk::erp::v10::erfb;
namespace f = velk::erp::v10::fiscal;
namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;
namespace core = velk::core::v6;
namespace cripto = velk::cryptography::v6;
using erfb::nfe::sefaz_data::requisicao::documento_fiscal;

namespace {

using tovra::test::nota::chave;
using tovra::test::nota::nota;

core::decimal d(std::int64_t n, std::uint16_t casas = 2) { return core::decimal(n, casas); }

const xml::schema& schema() {
  static xml::schema s = [] {
    xml::schema r;
    res::stack st;
    r.load((tovra::test::schemas_dir() / "nfe_v4.00.xsd").string(), st);
    return r;
  }();
  return s;
}

}  // namespace

TEST(from_nota_fiscal, pequena_e_grande_validam_assinam_e_leem_de_volta) {
  auto gerado = tovra::test::certificates::make();
  res::stack s;
  auto certificado = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
  for (int itens : {1, 100}) {
    SCOPED_TRACE(itens);
    auto doc = documento_fiscal::from_nota_fiscal(nota(itens, chave()), erfb::nfe::versao::v4_00, s);
    ASSERT_FALSE(s.failed()) << s.get_message() << " "
                             << (s.get_argument_range().empty() ? "" : s.get_argument_range()[0].get_value());
    EXPECT_EQ(doc.get_chave_acesso().to_string(), chave());
    EXPECT_EQ(doc.get_xml().find_path({"infNFe", "ide", "dhEmi"})->get_text(), "2024-05-07T10:30:00-03:00");
    ASSERT_TRUE(doc.assinar(certificado, s));
    EXPECT_TRUE(schema().validate(xml::document(doc.get_xml()), s))
        << (s.failed() ? s.get_argument_range()[0].get_value() : "");
    auto bytes = xml::document(doc.get_xml()).save(s);
    const std::string texto(bytes.chars(), bytes.size());
    std::string motivo;
    EXPECT_TRUE(tovra::test::xmldsig::verificar(texto, gerado.certificate_pem, "infNFe", motivo)) << motivo;
    xml::document lido;
    ASSERT_TRUE(lido.load(texto, s));
    auto de_volta = documento_fiscal::from_xml(lido, s);
    ASSERT_FALSE(s.failed());
    EXPECT_EQ(de_volta.get_xml(), doc.get_xml());
    EXPECT_EQ(de_volta.get_email_destinatario().value(), "cliente@example.com");
    const auto dets = doc.get_xml().find_child("infNFe")->find_children("det");
    EXPECT_EQ(static_cast<int>(dets.size()), itens);
    if (itens > 1) {
      // The large document carries every ICMS group, IPI and the interstate group.
      std::set<std::string> grupos;
      for (const auto* det : dets) {
        const auto* imposto = det->find_child("imposto");
        if (const auto* icms = imposto->find_child("ICMS")) grupos.insert(icms->get_children()[0].get_name());
        for (const char* g : {"ISSQN", "II"})
          if (imposto->find_child(g)) grupos.insert(g);
        for (const char* g : {"med", "arma", "comb", "rastro", "DI", "detExport", "gCred", "CEST"})
          if (det->find_child("prod")->find_child(g)) grupos.insert(g);
        if (det->find_child("impostoDevol")) grupos.insert("impostoDevol");
        for (const char* g : {"IPI", "ICMSUFDest"})
          if (imposto->find_child(g)) grupos.insert(g);
        if (const auto* ibs = imposto->find_child("IBSCBS"))
          grupos.insert(ibs->find_child("gIBSCBS") ? "gIBSCBS" : "gIBSCBSMono");
      }
      EXPECT_EQ(grupos.size(), 35u);
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "agropecuario", "defensivo"}), nullptr);
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "total", "ICMSTot", "vICMSMono"}), nullptr);
      for (const char* g : {"entrega", "exporta"}) EXPECT_NE(doc.get_xml().find_path({"infNFe", g}), nullptr) << g;
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "total", "ISSQNtot"}), nullptr);
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "infAdic", "procRef"}), nullptr);
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "total", "IBSCBSTot", "gCBS"}), nullptr);
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "pag", "detPag", "card"}), nullptr);
      EXPECT_NE(doc.get_xml().find_path({"infNFe", "cobr", "dup"}), nullptr);
      EXPECT_EQ(doc.get_xml().find_child("infNFe")->find_child("ide")->find_children("NFref").size(), 2u);
    }
  }
}

TEST(from_nota_fiscal, recusa_chave_incoerente_e_grupos_que_nao_escreve) {
  struct caso {
    const char* nome;
    f::nota_fiscal nota;
    int codigo;
  };
  auto com = [](auto mudar) {
    auto n = nota(2, chave());
    mudar(n);
    return n;
  };
  const caso casos[] = {
      {"chave invalida", nota(1, "123"), 3},
      {"numero diferente da chave", com([](f::nota_fiscal& n) { n.set_numero(124); }), 3},
      {"mes diferente da chave", com([](f::nota_fiscal& n) {
         n.set_data_emissao(core::datetime(core::date(7, 6, 2024), core::time(10, 0, 0), -10800));
       }),
       3},
      {"ipi por unidade", com([](f::nota_fiscal& n) {
         auto p = n.get_produtos();
         p[0].set_tributacao_ipi(std::optional<f::tributacao_ipi>(f::tributacao_ipi()));
         n.set_produtos(p);
       }),
       9},
      {"combustivel", com([](f::nota_fiscal& n) {
         auto p = n.get_produtos();
         p[1].set_combustiveis(std::optional<f::combustiveis>(f::combustiveis()));
         n.set_produtos(p);
       }),
       9},
      {"caractere de controle", com([](f::nota_fiscal& n) { n.set_natureza_operacao("VENDA\x01"); }), 9},
      {"utf-8 invalido", com([](f::nota_fiscal& n) { n.set_natureza_operacao("VENDA \xC3("); }), 9},
      {"valor com casas demais", com([](f::nota_fiscal& n) {
         auto p = n.get_produtos();
         p[0].set_valor_total_bruto(d(10001, 3));
         n.set_produtos(p);
       }),
       9},
  };
  for (const auto& c : casos) {
    res::stack s;
    auto doc = documento_fiscal::from_nota_fiscal(c.nota, erfb::nfe::versao::v4_00, s);
    ASSERT_TRUE(s.failed()) << c.nome;
    EXPECT_EQ(s.get_category(), erfb::nfe::sefaz_data_result_category::instance()) << c.nome;
    EXPECT_EQ(s.get_value(), c.codigo) << c.nome;
    EXPECT_TRUE(doc.is_empty()) << c.nome;
  }
  res::stack s;
  documento_fiscal::from_nota_fiscal(nota(1, chave()), erfb::nfe::versao::v3_10, s);
  EXPECT_EQ(s.get_value(), 2);
}

TEST(from_nota_fiscal, zero_que_o_leiaute_recusa_fica_de_fora_e_texto_invalido_nomeia_o_grupo) {
  auto n = nota(2, chave());
  auto p = n.get_produtos();
  p[0].set_valor_desconto(d(0));
  p[0].set_valor_frete(d(150));
  p[1].set_valor_desconto(d(0, 0));
  n.set_produtos(p);
  res::stack s;
  auto doc = documento_fiscal::from_nota_fiscal(n, erfb::nfe::versao::v4_00, s);
  ASSERT_FALSE(s.failed());
  const auto dets = doc.get_xml().find_child("infNFe")->find_children("det");
  ASSERT_EQ(dets.size(), 2u);
  EXPECT_EQ(dets[0]->find_child("prod")->find_child("vDesc"), nullptr);
  ASSERT_NE(dets[0]->find_child("prod")->find_child("vFrete"), nullptr);
  EXPECT_EQ(dets[0]->find_child("prod")->find_child("vFrete")->get_text(), "1.50");
  EXPECT_EQ(dets[1]->find_child("prod")->find_child("vDesc"), nullptr);

  // The element named is the one that holds the text, also in a group made
  // of an address's fields.
  struct caso {
    const char* nome;
    void (*mudar)(f::nota_fiscal&);
    const char* motivo;
  };
  const caso casos[] = {
      {"natureza", [](f::nota_fiscal& m) { m.set_natureza_operacao("VENDA\x01"); }, "texto inválido em natOp"},
      {"bairro da entrega",
       [](f::nota_fiscal& m) {
         auto e = m.get_local_entrega().value();
         auto end = e.get_endereco();
         end.set_bairro("\xC3(");
         e.set_endereco(end);
         m.set_local_entrega(std::optional<f::local_entrega>(e));
       },
       "texto inválido em xBairro"},
  };
  for (const auto& c : casos) {
    auto m = nota(2, chave());
    c.mudar(m);
    res::stack falha;
    EXPECT_TRUE(documento_fiscal::from_nota_fiscal(m, erfb::nfe::versao::v4_00, falha).is_empty()) << c.nome;
    ASSERT_TRUE(falha.failed()) << c.nome;
    EXPECT_EQ(falha.get_value(), 9) << c.nome;
    EXPECT_EQ(falha.get_argument_range()[0].get_value(), c.motivo) << c.nome;
  }
}
