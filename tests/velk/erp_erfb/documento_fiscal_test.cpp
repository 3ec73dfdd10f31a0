#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "nfe_exemplo.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "velk/cryptography/encoding.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include <map>
#include "velk/xml/schema.h"
#include "xmldsig.h"

namespace erfb = velk::erp::v10::erfb;
namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;
namespace cripto = velk::cryptography::v6;
using erfb::nfe::sefaz_data::requisicao::documento_fiscal;

namespace {

const xml::schema& schema(const char* arquivo) {
  static std::map<std::string, xml::schema> schemas;
  auto it = schemas.find(arquivo);
  if (it == schemas.end()) {
    xml::schema s;
    res::stack stack;
    EXPECT_TRUE(s.load((tovra::test::schemas_dir() / arquivo).string(), stack)) << arquivo;
    it = schemas.emplace(arquivo, std::move(s)).first;
  }
  return it->second;
}

struct certificado {
  tovra::test::certificates::certificate gerado = tovra::test::certificates::make();
  cripto::pkcs12 pkcs12;
  certificado() {
    res::stack s;
    pkcs12 = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
  }
};

const certificado& cert() {
  static certificado c;
  return c;
}

std::string texto(const xml::element& e) {
  res::stack s;
  xml::document d;
  d.append_node(e, s);
  auto b = d.save(s);
  return std::string(b.chars(), b.size());
}

// The schema's verdict, with the validator's messages on failure.
std::string validar(const xml::element& e, const char* arquivo = "nfe_v4.00.xsd") {
  res::stack s;
  if (schema(arquivo).validate(xml::document(e), s)) return "ok";
  return s.get_argument_range().empty() ? "falhou" : s.get_argument_range()[0].get_value();
}

documento_fiscal ler(const xml::element& e) {
  res::stack s;
  auto d = documento_fiscal::from_xml(xml::document(e), s);
  EXPECT_FALSE(s.failed()) << (s.failed() ? s.get_message() : "");
  return d;
}

}  // namespace

TEST(documento_fiscal, le_assina_valida_verifica_e_le_de_volta) {
  using tovra::test::nfe::opcoes;
  struct caso {
    const char* nome;
    opcoes o;
  };
  const caso casos[] = {
      {"nfe de um item", {}},
      {"nfe de 60 itens", {.itens = 60}},
      {"nfe com cpf e sem email", {.itens = 3, .dest = opcoes::destinatario::cpf, .email = ""}},
      {"nfce sem destinatario", {.modelo = erfb::modelo::nfce, .itens = 2, .dest = opcoes::destinatario::nenhum}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const xml::element original = tovra::test::nfe::documento(c.o);
    auto d = ler(original);
    EXPECT_EQ(d.get_chave_acesso(), tovra::test::nfe::chave(c.o));
    EXPECT_EQ(d.get_modelo(), c.o.modelo);
    EXPECT_EQ(d.get_versao(), erfb::nfe::versao::v4_00);
    EXPECT_EQ(d.get_estado(), velk::erp::v10::estado::sp);
    EXPECT_EQ(d.get_ambiente(), erfb::ambiente::homologacao);
    EXPECT_EQ(d.get_serie(), 1);
    EXPECT_EQ(d.get_numero_nota_fiscal(), c.o.numero);
    EXPECT_EQ(d.get_codigo_numerico(), 12345678u);
    EXPECT_EQ(d.get_codigo_tipo_emissao(), 1);
    EXPECT_EQ(d.get_tipo_emissao(), velk::erp::v10::fiscal::tipo_emissao::normal);
    EXPECT_EQ(d.get_data_hora_emissao().get_offset(), -10800);
    EXPECT_EQ(d.get_data_hora_emissao().get_date().get_day(), 7);
    EXPECT_EQ(d.get_email_destinatario().has_value(), !c.o.email.empty() && c.o.dest != opcoes::destinatario::nenhum);
    EXPECT_FALSE(d.get_qrcode_value().has_value());
    EXPECT_FALSE(d.is_assinado());

    res::stack s;
    ASSERT_TRUE(d.assinar(cert().pkcs12, s)) << (s.failed() ? s.get_message() : "");
    if (c.o.modelo == erfb::modelo::nfe) {
      EXPECT_EQ(validar(d.get_xml()), "ok");
    }
    const std::string assinado = texto(d.get_xml());
    std::string motivo;
    EXPECT_TRUE(tovra::test::xmldsig::verificar(assinado, cert().gerado.certificate_pem, "infNFe", motivo)) << motivo;

    // Signing again replaces the signature instead of adding one.
    ASSERT_TRUE(d.assinar(cert().pkcs12, s));
    EXPECT_EQ(d.get_xml().find_children("Signature").size(), 1u);

    xml::document lido;
    ASSERT_TRUE(lido.load(assinado, s));
    auto de_volta = documento_fiscal::from_xml(lido, s);
    ASSERT_FALSE(s.failed());
    EXPECT_EQ(de_volta.get_xml(), d.get_xml());
    EXPECT_EQ(de_volta.get_chave_acesso(), d.get_chave_acesso());
    EXPECT_TRUE(de_volta.is_assinado());
  }
}

TEST(documento_fiscal, assinatura_adulterada_nao_confere) {
  auto d = ler(tovra::test::nfe::documento());
  res::stack s;
  ASSERT_TRUE(d.assinar(cert().pkcs12, s));
  const std::string assinado = texto(d.get_xml());
  std::string motivo;
  ASSERT_TRUE(tovra::test::xmldsig::verificar(assinado, cert().gerado.certificate_pem, "infNFe", motivo)) << motivo;

  struct caso {
    const char* de;
    const char* para;
  };
  const caso casos[] = {{"<vNF>11.37</vNF>", "<vNF>1.37</vNF>"},
                        {"Empresa Teste Ltda", "Empresa Teste Ltdb"},
                        {"<SignatureValue>", "<SignatureValue>AAAA"}};
  for (const auto& c : casos) {
    std::string adulterado = assinado;
    auto p = adulterado.find(c.de);
    ASSERT_NE(p, std::string::npos) << c.de;
    adulterado.replace(p, std::string(c.de).size(), c.para);
    EXPECT_FALSE(tovra::test::xmldsig::verificar(adulterado, cert().gerado.certificate_pem, "infNFe", motivo)) << c.de;
  }
  // Another holder's certificate does not verify it either.
  tovra::test::certificates::options outro;
  outro.common_name = "OUTRA EMPRESA";
  EXPECT_FALSE(
      tovra::test::xmldsig::verificar(assinado, tovra::test::certificates::make(outro).ca_pem, "infNFe", motivo));
}

// The check an import makes: the signature verifies over the infNFe held,
// as xmlsec verifies it, and each way of tampering with the document or its
// signature is refused naming its check.
TEST(documento_fiscal, verificar_assinatura_recusa_cada_adulteracao) {
  auto d = ler(tovra::test::nfe::documento());
  res::stack s;
  ASSERT_TRUE(d.assinar(cert().pkcs12, s));
  const std::string assinado = texto(d.get_xml());
  std::string motivo, digest;
  ASSERT_TRUE(tovra::test::xmldsig::verificar(assinado, cert().gerado.certificate_pem, "infNFe", motivo)) << motivo;
  ASSERT_TRUE(ler(d.get_xml()).verificar_assinatura(digest, s)) << s.get_message();
  EXPECT_EQ(digest, d.get_xml().find_path({"Signature", "SignedInfo", "Reference", "DigestValue"})->get_text());

  // A certificate of another key (the test holders share one), as base64 DER.
  tovra::test::certificates::options opcoes;
  opcoes.common_name = "OUTRA EMPRESA";
  std::string pem = tovra::test::certificates::make(opcoes).ca_pem, outro;
  for (std::size_t i = 0; i < pem.size();) {
    const std::size_t fim = std::min(pem.find('\n', i), pem.size());
    if (pem.compare(i, 5, "-----") != 0) outro += pem.substr(i, fim - i);
    i = fim + 1;
  }
  const std::string proprio =
      d.get_xml().find_path({"Signature", "KeyInfo", "X509Data", "X509Certificate"})->get_text();
  const std::string dsig = erfb::nfe::namespace_xmldsig;
  struct caso {
    std::string de, para;
    const char* motivo;
  };
  const caso casos[] = {
      {"<vNF>11.37</vNF>", "<vNF>1.37</vNF>", "DigestValue difere do calculado"},
      {"<SignatureValue>", "<SignatureValue>AAAA", "SignatureValue difere do calculado"},
      {proprio, outro, "SignatureValue difere do calculado"},
      {"URI=\"#NFe", "URI=\"#nfe", "Reference/@URI não é o Id de infNFe"},
      {dsig + "enveloped-signature", "http://www.w3.org/TR/1999/REC-xpath-19991116", "Transforms"},
      {dsig + "rsa-sha1", "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "SignatureMethod"},
      {"</KeyInfo>", "</KeyInfo><Object>x</Object>", "Signature: SignedInfo, SignatureValue e KeyInfo"},
      {"</infAdic>", "<Signature xmlns=\"" + dsig + "\"/></infAdic>", "elemento assinado dentro de infNFe"},
      {"</infNFe>", "</infNFe><infNFe/>", "NFe: infNFe, infNFeSupl e Signature"},
      {"</infNFe>", "</infNFe><outro/>", "NFe: infNFe, infNFeSupl e Signature"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.motivo);
    std::string adulterado = assinado;
    const auto p = adulterado.find(c.de);
    ASSERT_NE(p, std::string::npos) << c.de;
    adulterado.replace(p, c.de.size(), c.para);
    xml::document doc;
    res::stack r;
    ASSERT_TRUE(doc.load(adulterado, r)) << r.get_message();
    auto lido = documento_fiscal::from_xml(doc, r);
    ASSERT_FALSE(r.failed()) << r.get_message();
    EXPECT_FALSE(lido.verificar_assinatura(digest, r));
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.get_value(), 10);
    EXPECT_EQ(r.get_argument_range().empty() ? "" : r.get_argument_range()[0].get_value(), c.motivo);
  }
}

TEST(documento_fiscal, from_xml_recusa_documentos_invalidos) {
  auto com = [](auto mudar) {
    xml::element e = tovra::test::nfe::documento();
    mudar(e);
    return e;
  };
  struct caso {
    const char* nome;
    xml::element xml;
    int codigo;
  };
  const caso casos[] = {
      {"outra raiz", xml::element("nfeProc", {"", erfb::nfe::namespace_nfe}), 1},
      {"sem namespace", com([](xml::element& e) { e = xml::element("NFe"); }), 1},
      {"sem infNFe", com([](xml::element& e) { e.remove_children("infNFe"); }), 1},
      {"versao 3.99", com([](xml::element& e) { e.find_child("infNFe")->set_attribute("versao", "3.99"); }), 2},
      {"Id sem prefixo", com([](xml::element& e) {
         auto* inf = e.find_child("infNFe");
         inf->set_attribute("Id", inf->find_attribute("Id")->get_value().substr(3));
       }),
       3},
      {"digito errado", com([](xml::element& e) {
         auto* inf = e.find_child("infNFe");
         std::string id = inf->find_attribute("Id")->get_value();
         id.back() = id.back() == '0' ? '1' : '0';
         inf->set_attribute("Id", id);
       }),
       3},
      {"numero diferente da chave",
       com([](xml::element& e) { e.find_child("infNFe")->find_child("ide")->find_child("nNF")->set_text("124"); }), 3},
      {"sem dhEmi", com([](xml::element& e) { e.find_child("infNFe")->find_child("ide")->remove_children("dhEmi"); }),
       1},
      {"dhEmi invalida",
       com([](xml::element& e) { e.find_child("infNFe")->find_child("ide")->find_child("dhEmi")->set_text("ontem"); }),
       1},
  };
  for (const auto& c : casos) {
    res::stack s;
    auto d = documento_fiscal::from_xml(c.xml, s);
    ASSERT_TRUE(s.failed()) << c.nome;
    EXPECT_EQ(s.get_category(), erfb::nfe::sefaz_data_result_category::instance()) << c.nome;
    EXPECT_EQ(s.get_value(), c.codigo) << c.nome;
    EXPECT_TRUE(d.is_empty()) << c.nome;
  }
  res::stack s;
  EXPECT_TRUE(documento_fiscal::from_xml(xml::document(), s).is_empty());
  EXPECT_EQ(s.get_value(), 7);
}

TEST(documento_fiscal, infnfe_sozinho_e_envolvido_em_NFe) {
  xml::element nfe = tovra::test::nfe::documento();
  auto d = ler(*nfe.find_child("infNFe"));
  EXPECT_EQ(d.get_xml(), nfe);
}

TEST(documento_fiscal, assinaturas_em_paralelo_conferem) {
  // The server signs on several request threads at once.
  const auto& c = cert();
  std::vector<std::thread> threads;
  std::atomic<int> falhas{0};
  std::mutex trava;
  std::vector<std::string> assinados;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        res::stack s;
        auto d = documento_fiscal::from_xml(
            tovra::test::nfe::documento({.itens = 1 + i, .numero = static_cast<std::uint32_t>(100 * t + i + 1)}), s);
        xml::document lido;
        if (!d.assinar(c.pkcs12, s) || !lido.load(texto(d.get_xml()), s) ||
            !documento_fiscal::from_xml(lido, s).is_assinado()) {
          ++falhas;
          continue;
        }
        std::lock_guard<std::mutex> l(trava);
        assinados.push_back(texto(d.get_xml()));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(falhas.load(), 0);
  ASSERT_EQ(assinados.size(), 40u);
  for (const auto& a : assinados) {
    std::string motivo;
    EXPECT_TRUE(tovra::test::xmldsig::verificar(a, c.gerado.certificate_pem, "infNFe", motivo)) << motivo;
  }
}
