#include <gtest/gtest.h>

#include <string>

#include "../xmldsig.h"
#include "apoio.h"
#include "support/paths.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace core = velk::core::v6;
namespace res = velk::core::v6::result;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
namespace dist = velk::erp::v10::erfb::nfe::sefaz_data::distribuicao;
using namespace tovra::test::eventos;

namespace {

const velk::erp::v10::cnpj emitente = velk::erp::v10::cnpj::from_string("11222333000181").value();

req::inutilizacao pedido(std::uint32_t ano, std::uint32_t ini = 53, std::uint32_t fin = 60) {
  res::stack s;
  return req::inutilizacao::from_data(erfb::nfe::versao::v4_00, erfb::ambiente::homologacao,
                                      "Numeracao pulada por falha no sistema", velk::erp::v10::estado::go,
                                      erfb::modelo::nfe, ano, 3, ini, fin, emitente, s);
}

std::string ret_inut(const std::string& stat, bool faixa) {
  std::string t =
      "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut>"
      "<tpAmb>2</tpAmb><verAplic>GO4.0</verAplic><cStat>" +
      stat + "</cStat><xMotivo>Inutilizacao de numero homologado</xMotivo><cUF>52</cUF>";
  if (faixa)
    t += "<ano>25</ano><CNPJ>11222333000181</CNPJ><mod>55</mod><serie>3</serie><nNFIni>53</nNFIni>"
         "<nNFFin>60</nNFFin>";
  t += "<dhRecbto>2025-02-10T14:31:01-03:00</dhRecbto>";
  if (faixa) t += "<nProt>152250025831513</nProt>";
  return t + "</infInut></retInutNFe>";
}

}  // namespace

// Two-digit years pass; four-digit years of this century become two digits;
// anything else is refused.
TEST(inutilizacao, normalizacao_do_ano) {
  struct caso {
    std::uint32_t ano;
    bool valido;
    std::uint32_t enviado;
  };
  const caso casos[] = {{24, true, 24},  {2024, true, 24}, {5, true, 5},     {2005, true, 5},
                        {0, true, 0},    {99, true, 99},   {2099, true, 99}, {2000, true, 0},
                        {100, false, 0}, {1999, false, 0}, {2100, false, 0}};
  for (const auto& c : casos) {
    res::stack s;
    auto r = req::inutilizacao::from_data(erfb::nfe::versao::v4_00, erfb::ambiente::homologacao,
                                          "Numeracao pulada por falha no sistema", velk::erp::v10::estado::go,
                                          erfb::modelo::nfe, c.ano, 3, 53, 60, emitente, s);
    EXPECT_EQ(!s.failed(), c.valido) << c.ano;
    if (!c.valido) continue;
    EXPECT_EQ(r.get_ano(), c.enviado) << c.ano;
    char ano[3];
    std::snprintf(ano, sizeof ano, "%02u", c.enviado);
    EXPECT_EQ(r.get_xml().find_path({"infInut", "ano"})->get_text(), ano);
    EXPECT_EQ(r.get_id(), std::string("ID52") + ano + "1122233300018155003000000053000000060");
  }
}

TEST(inutilizacao, valida_assina_e_relê) {
  auto r = pedido(2025);
  res::stack s;
  ASSERT_TRUE(r.assinar(cert().pkcs12, s)) << s.get_message();
  EXPECT_EQ(validar(r.get_xml(), "inutNFe_v4.00.xsd"), "");
  std::string motivo;
  EXPECT_TRUE(tovra::test::xmldsig::verificar(texto(r.get_xml()), cert().gerado.certificate_pem, "infInut", motivo))
      << motivo;
  auto lido = req::inutilizacao::from_xml(carregar(texto(r.get_xml())), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(lido.get_ano(), 25u);
  EXPECT_EQ(lido.get_numero_final(), 60u);
  EXPECT_EQ(lido.get_estado(), velk::erp::v10::estado::go);
  EXPECT_TRUE(lido.is_assinado());
}

TEST(inutilizacao, faixa_e_justificativa_invalidas) {
  struct caso {
    const char* nome;
    std::uint32_t serie, ini, fin;
    const char* just;
  };
  const caso casos[] = {{"inicial acima da final", 1, 10, 9, "Numeracao pulada por falha"},
                        {"numero zero", 1, 0, 9, "Numeracao pulada por falha"},
                        {"numero de 10 digitos", 1, 1, 1000000000, "Numeracao pulada por falha"},
                        {"serie 1000", 1000, 1, 2, "Numeracao pulada por falha"},
                        {"justificativa curta", 1, 1, 2, "curta"}};
  for (const auto& c : casos) {
    res::stack s;
    req::inutilizacao::from_data(erfb::nfe::versao::v4_00, erfb::ambiente::homologacao, c.just,
                                 velk::erp::v10::estado::sp, erfb::modelo::nfce, 24, c.serie, c.ini, c.fin, emitente,
                                 s);
    EXPECT_TRUE(s.failed()) << c.nome;
  }
}

// Real answers of two states, one of them inside its SOAP envelope and
// without an offset on the reception time.
TEST(resposta_inutilizacao, le_respostas_reais) {
  struct caso {
    const char* arquivo;
    std::uint32_t ano;
    std::uint64_t protocolo;
    int offset;
  };
  const caso casos[] = {{"response_inut_cnpj.xml", 25, 152250025831513ULL, -10800},
                        {"res_inut.xml", 17, 135130006498891ULL, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    res::stack s;
    auto r =
        resp::inutilizacao::from_xml(carregar(ler_arquivo((tovra::test::peer_fixtures_dir() / c.arquivo).string())), s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(r.get_codigo_status(), 102);
    EXPECT_EQ(r.get_motivo(), "Inutilização de número homologado");
    EXPECT_EQ(r.get_ano().value(), c.ano);
    EXPECT_EQ(r.get_protocolo().value(), c.protocolo);
    EXPECT_EQ(r.get_data_recebimento().get_offset(), c.offset);
    EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(r), 0);
  }
  res::stack s;
  auto r = resp::inutilizacao::from_xml(
      carregar(ler_arquivo((tovra::test::peer_fixtures_dir() / "response_inut_cnpj.xml").string())), s);
  EXPECT_EQ(validar(r.get_xml(), "retInutNFe_v4.00.xsd"), "");
}

TEST(resposta_inutilizacao, rejeicao_sem_faixa_e_respostas_mal_formadas) {
  auto doc = carregar(ret_inut("241", false));
  EXPECT_EQ(validar(*doc.get_root(), "retInutNFe_v4.00.xsd"), "");
  res::stack s;
  auto r = resp::inutilizacao::from_xml(doc, s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(r.get_codigo_status(), 241);
  EXPECT_FALSE(r.get_protocolo().has_value());
  EXPECT_FALSE(r.get_ano().has_value());
  EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(r), 3);

  std::string sem_data = ret_inut("102", true);
  sem_data.erase(sem_data.find("<dhRecbto>"), std::string("<dhRecbto>2025-02-10T14:31:01-03:00</dhRecbto>").size());
  const std::string textos[] = {"<retInutNFe/>", sem_data, [] {
                                  std::string t = ret_inut("102", true);
                                  return t.replace(t.find("<nProt>"), 7, "<nProt>x");
                                }()};
  for (const auto& t : textos) {
    res::stack e;
    resp::inutilizacao::from_xml(carregar(t), e);
    EXPECT_TRUE(e.failed()) << t;
  }
}

TEST(distribuicao_inutilizacao, monta_e_valida) {
  auto r = pedido(25);
  res::stack s;
  ASSERT_TRUE(r.assinar(cert().pkcs12, s));
  auto a = resp::inutilizacao::from_xml(carregar(ret_inut("102", true)), s);
  ASSERT_FALSE(s.failed());
  auto d = dist::inutilizacao::from_data(r, a, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(validar(d.get_xml(), "procInutNFe_v4.00.xsd"), "");
  std::string motivo;
  EXPECT_TRUE(tovra::test::xmldsig::verificar(texto(d.get_xml()), cert().gerado.certificate_pem, "infInut", motivo))
      << motivo;

  // A range that is not the one requested, or an answer without range.
  res::stack s2;
  dist::inutilizacao::from_data(pedido(25, 53, 61), a, s2);
  EXPECT_TRUE(s2.failed());
  res::stack s3;
  dist::inutilizacao::from_data(r, resp::inutilizacao::from_xml(carregar(ret_inut("241", false)), s), s3);
  EXPECT_TRUE(s3.failed());
  res::stack s4;
  dist::inutilizacao::from_data(pedido(25), a, s4);
  EXPECT_TRUE(s4.failed());
}
