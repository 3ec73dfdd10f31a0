#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "nfe_exemplo.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta_recibo.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/xml/result_category.h"
#include "velk/xml/schema.h"
#include "xmldsig.h"

namespace erfb = velk::erp::v10::erfb;
namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;
namespace cripto = velk::cryptography::v6;
namespace sefaz = velk::erp::v10::erfb::nfe::sefaz_data;

namespace {

struct ambiente_teste {
  tovra::test::certificates::certificate gerado = tovra::test::certificates::make();
  cripto::pkcs12 pkcs12;
  std::map<std::string, xml::schema> schemas;
  ambiente_teste() {
    res::stack s;
    pkcs12 = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
    for (const char* a : {"enviNFe_v4.00.xsd", "consReciNFe_v4.00.xsd", "procNFe_v4.00.xsd"})
      EXPECT_TRUE(schemas[a].load((tovra::test::schemas_dir() / a).string(), s)) << a;
  }
  std::string validar(const xml::element& e, const char* arquivo) {
    res::stack s;
    if (schemas[arquivo].validate(xml::document(e), s)) return "ok";
    return s.get_argument_range().empty() ? "falhou" : s.get_argument_range()[0].get_value();
  }
};

ambiente_teste& amb() {
  static ambiente_teste a;
  return a;
}

sefaz::requisicao::documento_fiscal assinado(std::uint32_t numero = 123) {
  res::stack s;
  auto d = sefaz::requisicao::documento_fiscal::from_xml(tovra::test::nfe::documento({.numero = numero}), s);
  d.assinar(amb().pkcs12, s);
  EXPECT_FALSE(s.failed());
  return d;
}

std::string texto(const xml::element& e) {
  res::stack s;
  auto b = xml::document(e).save(s);
  return std::string(b.chars(), b.size());
}

// What a document's save writes for the element, without the declaration.
std::string sem_declaracao(const xml::element& e) {
  const std::string t = texto(e);
  return t.substr(t.find('\n') + 1);
}

xml::document carregar(const std::string& texto) {
  xml::document d;
  res::stack s;
  EXPECT_TRUE(d.load(texto, s)) << (s.failed() ? s.get_message() : "");
  return d;
}

std::string amostra(const char* nome) {
  std::ifstream f((tovra::test::peer_fixtures_dir() / nome).string(), std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

std::string protocolo_de(const std::string& chave, const char* cstat, const char* motivo) {
  return std::string(
             "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infProt>"
             "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>") +
         chave +
         "</chNFe><dhRecbto>2024-05-07T10:31:02-03:00</dhRecbto><nProt>135240000123456</nProt>"
         "<digVal>aWpBMlDjIlWUn2ALNSdwzLi2ntE=</digVal><cStat>" +
         cstat + "</cStat><xMotivo>" + motivo + "</xMotivo></infProt></protNFe>";
}

}  // namespace

TEST(lote_autorizacao, enviNFe_valida_e_a_assinatura_confere_dentro_do_lote) {
  sefaz::requisicao::lote_autorizacao lote;
  lote.set_id(0);
  lote.set_versao(erfb::nfe::versao::v4_00);
  lote.set_indicador_sincrono(true);
  res::stack s;
  ASSERT_TRUE(lote.append_documento_fiscal(assinado(), s));
  auto xml_lote = lote.get_xml(s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(amb().validar(xml_lote, "enviNFe_v4.00.xsd"), "ok");
  EXPECT_EQ(xml_lote.find_child("indSinc")->get_text(), "1");
  std::string motivo;
  EXPECT_TRUE(tovra::test::xmldsig::verificar(texto(xml_lote), amb().gerado.certificate_pem, "infNFe", motivo))
      << motivo;
  EXPECT_EQ(lote.get_primeiro_documento(s).get_chave_acesso(), assinado().get_chave_acesso());
}

TEST(lote_autorizacao, falhas_do_lote) {
  res::stack s;
  sefaz::requisicao::lote_autorizacao vazio;
  vazio.get_xml(s);
  EXPECT_EQ(s.get_value(), 5);
  EXPECT_TRUE(vazio.get_primeiro_documento(s).is_empty());
  s.reset();

  auto sem_assinatura = sefaz::requisicao::documento_fiscal::from_xml(tovra::test::nfe::documento(), s);
  EXPECT_FALSE(vazio.append_documento_fiscal(sem_assinatura, s));
  EXPECT_EQ(s.get_value(), 8);
  EXPECT_FALSE(vazio.append_documento_fiscal(sefaz::requisicao::documento_fiscal(), s));
  EXPECT_EQ(s.get_value(), 1);
  s.reset();

  sefaz::requisicao::lote_autorizacao cheio;
  auto d = assinado();
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(cheio.append_documento_fiscal(d, s));
  EXPECT_FALSE(cheio.append_documento_fiscal(d, s));
  EXPECT_EQ(s.get_value(), 6);
  s.reset();
  cheio.set_id(1000000000000000ULL);
  cheio.get_xml(s);
  EXPECT_EQ(s.get_value(), 9);
}

// The batch sent is written from its documents in place; it must be the very
// text of the enviNFe tree, one or several documents, synchronous or not, and
// a document moved in is the one copied in.
TEST(lote_autorizacao, texto_escrito_no_lugar_e_o_do_enviNFe) {
  struct caso {
    std::uint64_t id;
    bool sincrono;
    int documentos;
  };
  for (const caso c : {caso{0, true, 1}, caso{42, false, 2}, caso{999999999999999ULL, false, 3}}) {
    SCOPED_TRACE(c.documentos);
    sefaz::requisicao::lote_autorizacao copiado, movido;
    res::stack s;
    for (auto* l : {&copiado, &movido}) {
      l->set_id(c.id);
      l->set_indicador_sincrono(c.sincrono);
    }
    for (int i = 0; i < c.documentos; ++i) {
      auto d = assinado(static_cast<std::uint32_t>(200 + i));
      ASSERT_TRUE(copiado.append_documento_fiscal(d, s));
      ASSERT_TRUE(movido.append_documento_fiscal(std::move(d), s));
    }
    const auto arvore = copiado.get_xml(s);
    ASSERT_FALSE(s.failed());
    EXPECT_EQ(copiado.get_contents(s), arvore.get_contents());
    EXPECT_EQ(movido.get_contents(s), arvore.get_contents());
    EXPECT_FALSE(s.failed());
    const auto lido = carregar(movido.get_contents(s));
    ASSERT_NE(lido.get_root(), nullptr);
    EXPECT_EQ(amb().validar(*lido.get_root(), "enviNFe_v4.00.xsd"), "ok");
  }
  // The failures of get_xml, with an empty text.
  res::stack s;
  sefaz::requisicao::lote_autorizacao vazio;
  EXPECT_EQ(vazio.get_contents(s), "");
  EXPECT_EQ(s.get_value(), 5);
  s.reset();
  sefaz::requisicao::lote_autorizacao grande;
  ASSERT_TRUE(grande.append_documento_fiscal(assinado(), s));
  grande.set_id(1000000000000000ULL);
  EXPECT_EQ(grande.get_contents(s), "");
  EXPECT_EQ(s.get_value(), 9);
  // A refused document is not taken from the caller.
  s.reset();
  auto sem_assinatura = sefaz::requisicao::documento_fiscal::from_xml(tovra::test::nfe::documento(), s);
  EXPECT_FALSE(vazio.append_documento_fiscal(std::move(sem_assinatura), s));
  EXPECT_EQ(s.get_value(), 8);
  EXPECT_FALSE(sem_assinatura.is_empty());
}

TEST(consulta_recibo, consReciNFe_valida) {
  auto c =
      sefaz::requisicao::consulta_recibo::from_data(erfb::ambiente::producao, erfb::nfe::versao::v4_00,
                                                    351000109901280ULL, velk::erp::v10::estado::sp, erfb::modelo::nfe);
  res::stack s;
  auto e = c.get_xml(s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(amb().validar(e, "consReciNFe_v4.00.xsd"), "ok");
  EXPECT_EQ(texto(e),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
            "versao=\"4.00\"><tpAmb>1</tpAmb><nRec>351000109901280</nRec></consReciNFe>");
  auto curto = sefaz::requisicao::consulta_recibo::from_data(erfb::ambiente::homologacao, erfb::nfe::versao::v4_00, 42,
                                                             velk::erp::v10::estado::sp, erfb::modelo::nfe);
  EXPECT_EQ(curto.get_xml(s).find_child("nRec")->get_text(), "000000000000042");
  sefaz::requisicao::consulta_recibo::from_data(erfb::ambiente::homologacao, erfb::nfe::versao::v4_00,
                                                1000000000000000ULL, velk::erp::v10::estado::sp, erfb::modelo::nfe)
      .get_xml(s);
  EXPECT_EQ(s.get_value(), 9);
}

TEST(resposta_lote_autorizacao, respostas_da_sefaz) {
  struct caso {
    const char* nome;
    std::string xml;
    int cstat;
    std::size_t protocolos;
    bool recibo;
  };
  const caso casos[] = {
      {"retEnviNFe sincrono", amostra("retEnviNFe.xml"), 104, 1, false},
      {"retEnviNFe em envelope SOAP", amostra("exemplo_retorno_sucesso_envia_lote.xml"), 104, 1, false},
      {"retConsReciNFe 3.10", amostra("2017reconsrec.xml"), 104, 1, true},
      {"retEnviNFe assincrono",
       "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
       "versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
       "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>"
       "<dhRecbto>2024-05-07T10:31:00-03:00</dhRecbto><infRec><nRec>351000000000042</nRec><tMed>1</tMed></infRec>"
       "</retEnviNFe>",
       103, 0, true},
  };
  for (const auto& c : casos) {
    res::stack s;
    auto r = sefaz::resposta::lote_autorizacao::from_xml(carregar(c.xml), s);
    ASSERT_FALSE(s.failed()) << c.nome << ": " << (s.failed() ? s.get_message() : "");
    EXPECT_EQ(r.get_codigo_status(), c.cstat) << c.nome;
    EXPECT_EQ(r.get_protocolos().size(), c.protocolos) << c.nome;
    EXPECT_EQ(r.get_numero_recibo().has_value(), c.recibo) << c.nome;
    EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(r), 0) << c.nome;
    EXPECT_FALSE(r.get_data_recebimento().is_empty()) << c.nome;
  }

  res::stack s;
  auto r = sefaz::resposta::lote_autorizacao::from_xml(carregar(amostra("2017reconsrec.xml")), s);
  EXPECT_EQ(r.get_numero_recibo().value(), 351000109901280ULL);
  const auto& p = r.get_protocolos()[0];
  EXPECT_EQ(p.get_chave_acesso().to_string(), "35170358716523000119550010000000301000000300");
  EXPECT_EQ(p.get_codigo_status(), 100);
  EXPECT_EQ(p.get_motivo(), "Autorizado o uso da NF-e");
  EXPECT_EQ(p.get_numero_protocolo().value(), 135170001136476ULL);
  EXPECT_EQ(p.get_data_recebimento().get_offset(), -10800);
  // Taken out of the answer, the protocol keeps its namespace.
  EXPECT_EQ(p.get_xml().get_namespaces().size(), 1u);

  // A protocol whose chNFe is not a valid key leaves the key empty.
  auto editado = sefaz::resposta::lote_autorizacao::from_xml(carregar(amostra("retEnviNFe.xml")), s);
  ASSERT_FALSE(s.failed());
  EXPECT_TRUE(editado.get_protocolos()[0].get_chave_acesso().is_empty());

  for (const char* ruim : {"<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><xMotivo>x</xMotivo></retEnviNFe>",
                           "<retEnviNFe><cStat>abc</cStat><xMotivo>x</xMotivo></retEnviNFe>", "<outro/>"}) {
    res::stack pilha;
    sefaz::resposta::lote_autorizacao::from_xml(carregar(ruim), pilha);
    EXPECT_TRUE(pilha.failed()) << ruim;
    EXPECT_EQ(pilha.get_category(), erfb::nfe::sefaz_data_result_category::instance()) << ruim;
  }
}

TEST(distribuicao_autorizacao, nfeProc_valida_e_le_de_volta) {
  auto d = assinado();
  res::stack s;
  auto protocolo = sefaz::resposta::protocolo_nfe::from_xml(
      carregar(protocolo_de(d.get_chave_acesso().to_string(), "100", "Autorizado o uso da NF-e")), s);
  ASSERT_FALSE(s.failed());
  auto dist = sefaz::distribuicao::autorizacao::from_data(d, protocolo, s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(amb().validar(dist.get_xml(), "procNFe_v4.00.xsd"), "ok");
  const std::string texto_dist = texto(dist.get_xml());
  std::string motivo;
  EXPECT_TRUE(tovra::test::xmldsig::verificar(texto_dist, amb().gerado.certificate_pem, "infNFe", motivo)) << motivo;

  auto lida = sefaz::distribuicao::autorizacao::from_xml(*carregar(texto_dist).get_root(), s);
  ASSERT_FALSE(s.failed());
  auto requisicao = lida.get_requisicao(s);
  auto resposta = lida.get_resposta(s);
  ASSERT_FALSE(s.failed()) << (s.failed() ? s.get_message() : "");
  EXPECT_EQ(requisicao.get_chave_acesso(), d.get_chave_acesso());
  EXPECT_EQ(texto(requisicao.get_xml()), texto(d.get_xml()));
  EXPECT_EQ(resposta.get_numero_protocolo().value(), 135240000123456ULL);

  auto outro = sefaz::resposta::protocolo_nfe::from_xml(
      carregar(protocolo_de(assinado(124).get_chave_acesso().to_string(), "100", "Autorizado")), s);
  sefaz::distribuicao::autorizacao::from_data(d, outro, s);
  EXPECT_EQ(s.get_value(), 3);
  s.reset();
  sefaz::distribuicao::autorizacao::from_xml(d.get_xml(), s);
  EXPECT_EQ(s.get_value(), 1);
}

// nfeProc written from the document and the protocol in place is the text
// that saving the distribution's tree gives, and fails as from_data and save
// do.
TEST(distribuicao_autorizacao, texto_escrito_no_lugar_e_o_do_nfeProc) {
  auto d = assinado();
  res::stack s;
  const auto protocolo = sefaz::resposta::protocolo_nfe::from_xml(
      carregar(protocolo_de(d.get_chave_acesso().to_string(), "100", "Autorizado o uso da NF-e")), s);
  ASSERT_FALSE(s.failed());
  std::string escrito;
  ASSERT_TRUE(sefaz::distribuicao::autorizacao::write_from_data(d, protocolo, escrito, s));
  EXPECT_EQ(escrito, sem_declaracao(sefaz::distribuicao::autorizacao::from_data(d, protocolo, s).get_xml()));
  ASSERT_FALSE(s.failed());

  const auto outro = sefaz::resposta::protocolo_nfe::from_xml(
      carregar(protocolo_de(assinado(124).get_chave_acesso().to_string(), "100", "Autorizado")), s);
  struct caso {
    const char* nome;
    const sefaz::requisicao::documento_fiscal& documento;
    const sefaz::resposta::protocolo_nfe& protocolo;
    int codigo;
  };
  const sefaz::requisicao::documento_fiscal vazio;
  for (const caso& c : {caso{"outra chave", d, outro, 3}, caso{"sem documento", vazio, protocolo, 7},
                        caso{"sem protocolo", d, sefaz::resposta::protocolo_nfe(), 7}}) {
    SCOPED_TRACE(c.nome);
    res::stack f;
    std::string t = "antes";
    EXPECT_FALSE(sefaz::distribuicao::autorizacao::write_from_data(c.documento, c.protocolo, t, f));
    EXPECT_EQ(f.get_category(), erfb::nfe::sefaz_data_result_category::instance());
    EXPECT_EQ(f.get_value(), c.codigo);
    EXPECT_EQ(t, "antes");
  }

  // Text XML cannot carry fails as a document's save does.
  xml::element nfe = d.get_xml();
  nfe.find_child("infNFe")->find_child("ide")->find_child("natOp")->set_text("Venda\x01");
  auto invalido = sefaz::requisicao::documento_fiscal::from_xml(std::move(nfe), s);
  ASSERT_FALSE(s.failed());
  invalido.assinar(amb().pkcs12, s);
  ASSERT_FALSE(s.failed());
  EXPECT_FALSE(sefaz::distribuicao::autorizacao::write_from_data(invalido, protocolo, escrito, s));
  EXPECT_EQ(s.get_category(), xml::document_result_category::instance());
  EXPECT_EQ(s.get_value(), 4);
  res::stack salvo;
  xml::save(sefaz::distribuicao::autorizacao::from_data(invalido, protocolo, salvo).get_xml(), salvo);
  EXPECT_EQ(s.get_message(), salvo.get_message());
}
