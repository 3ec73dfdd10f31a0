#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "apoio.h"
#include "exemplos.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/lote_evento.h"
#include "velk/erp/erfb/nfe/status_resposta.h"

namespace core = velk::core::v6;
namespace res = velk::core::v6::result;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
namespace dist = velk::erp::v10::erfb::nfe::sefaz_data::distribuicao;
using namespace tovra::test::eventos;

namespace {

std::string ret_evento(const std::string& tipo, const std::string& stat, std::uint32_t seq = 1, bool com_tipo = true,
                       bool com_protocolo = true) {
  std::string t = "<retEvento versao=\"1.00\"><infEvento Id=\"ID1352400000000" + std::to_string(10 + seq) +
                  "\"><tpAmb>2</tpAmb>"
                  "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
                  stat + "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
                  chave().to_string() + "</chNFe>";
  if (com_tipo) t += "<tpEvento>" + tipo + "</tpEvento><xEvento>Registrado</xEvento>";
  t += "<nSeqEvento>" + std::to_string(seq) + "</nSeqEvento>";
  if (tipo == "110192" || tipo == "110193") t += "<cOrgaoAutor>35</cOrgaoAutor>";
  t += "<dhRegEvento>2024-05-10T10:31:00-03:00</dhRegEvento>";
  if (com_protocolo) t += "<nProt>135240000000001</nProt>";
  return t + "</infEvento></retEvento>";
}

std::string ret_lote(const std::string& stat, const std::string& eventos) {
  return "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>7</idLote><tpAmb>2</tpAmb>"
         "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
         stat + "</cStat><xMotivo>Lote de evento processado</xMotivo>" + eventos + "</retEnvEvento>";
}

req::evento cancelamento_assinado() {
  res::stack s;
  auto d = req::cancelamento::from_data("Cancelamento por erro de digitacao", 135240000012345ULL, s);
  auto e = req::evento::from_data(d, chave(), erfb::ambiente::homologacao, agora(), s);
  e.assinar(cert().pkcs12, s);
  EXPECT_FALSE(s.failed());
  return e;
}

}  // namespace

// The fixtures are the tax authority's layout: each validates first.
TEST(resposta_lote_evento, zero_um_e_dois_eventos) {
  struct caso {
    const char* nome;
    std::string xml;
    std::size_t eventos;
    std::uint16_t status;
  };
  const caso casos[] = {
      {"rejeição do lote", ret_lote("215", ""), 0, 215},
      {"um cancelamento", ret_lote("128", ret_evento("110111", "135")), 1, 128},
      {"dois eventos", ret_lote("128", ret_evento("110110", "135", 2) + ret_evento("110110", "573", 3, true, false)), 2,
       128},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto doc = carregar(c.xml);
    EXPECT_EQ(validar(*doc.get_root(), "retEnvEvento_v1.00.xsd"), "");
    res::stack s;
    auto r = resp::lote_evento::from_xml(doc, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(r.get_codigo_status(), c.status);
    EXPECT_EQ(r.get_id_lote(), 7u);
    EXPECT_EQ(r.get_motivo(), "Lote de evento processado");
    EXPECT_EQ(r.get_eventos().size(), c.eventos);
    EXPECT_EQ(r.get_xml().get_name(), "retEnvEvento");
  }

  res::stack s;
  auto r = resp::lote_evento::from_xml(carregar(casos[2].xml), s);
  ASSERT_EQ(r.get_eventos().size(), 2u);
  const auto* primeira = core::get_if<resp::carta_correcao>(&r.get_eventos()[0]);
  const auto* segunda = core::get_if<resp::carta_correcao>(&r.get_eventos()[1]);
  ASSERT_NE(primeira, nullptr);
  ASSERT_NE(segunda, nullptr);
  EXPECT_EQ(primeira->get_codigo_status(), 135);
  EXPECT_EQ(primeira->get_numero_protocolo().value(), 135240000000001ULL);
  EXPECT_EQ(primeira->get_data_registro_evento(),
            core::datetime(core::date(10, 5, 2024), core::time(10, 31, 0), -10800));
  EXPECT_FALSE(segunda->get_numero_protocolo().has_value());
  EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(*primeira), 0);
  EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(*segunda), 3);
}

// Each event type is read as its own answer class.
TEST(resposta_lote_evento, cada_tipo_de_evento_tem_sua_resposta) {
  struct caso {
    const char* tipo;
    std::size_t indice;
  };
  const caso casos[] = {{"110111", 1}, {"110112", 1}, {"110193", 2}, {"110110", 3}, {"110140", 4}, {"112110", 5},
                        {"112120", 5}, {"112130", 5}, {"112140", 5}, {"112150", 5}, {"211120", 5}, {"110001", 5},
                        {"110192", 6}, {"210200", 7}, {"210240", 7}, {"110150", 8}, {"999999", 0}};
  for (const auto& c : casos) {
    res::stack s;
    auto r = resp::lote_evento::from_xml(carregar(ret_lote("128", ret_evento(c.tipo, "135"))), s);
    ASSERT_FALSE(s.failed()) << c.tipo;
    ASSERT_EQ(r.get_eventos().size(), 1u);
    EXPECT_EQ(r.get_eventos()[0].index(), c.indice) << c.tipo;
  }
}

// An answer that omits tpEvento takes the kind of its request event.
TEST(resposta_lote_evento, sem_tipo_usa_o_evento_da_requisicao) {
  req::lote_evento lote;
  ASSERT_TRUE(lote.append(cancelamento_assinado()));
  auto doc = carregar(ret_lote("128", ret_evento("", "135", 1, false)));
  EXPECT_EQ(validar(*doc.get_root(), "retEnvEvento_v1.00.xsd"), "");
  res::stack s;
  auto sem = resp::lote_evento::from_xml(doc, s);
  EXPECT_EQ(sem.get_eventos()[0].index(), 0u);
  auto com = resp::lote_evento::from_xml(doc, lote, s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(com.get_eventos()[0].index(), 1u);
}

TEST(resposta_lote_evento, dentro_do_envelope_soap) {
  const std::string soap =
      "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
      "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">" +
      ret_lote("128", ret_evento("110111", "135")) + "</nfeResultMsg></soap:Body></soap:Envelope>";
  res::stack s;
  auto r = resp::lote_evento::from_xml(carregar(soap), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(r.get_eventos().size(), 1u);
  const auto& c = core::get_if<resp::cancelamento>(&r.get_eventos()[0])->get_xml();
  // The answer taken out of the envelope stands alone in the layout's namespace.
  EXPECT_NE(c.get_contents().find("xmlns=\"http://www.portalfiscal.inf.br/nfe\""), std::string::npos);
}

TEST(resposta_lote_evento, respostas_mal_formadas_falham_na_pilha) {
  const std::string bons = ret_evento("110111", "135");
  const std::string textos[] = {
      "<outro/>",
      ret_lote("12", ""),
      ret_lote("abc", ""),
      "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote></retEnvEvento>",
      ret_lote("128", "<retEvento versao=\"1.00\"/>"),
      ret_lote("128",
               [&] {
                 std::string t = bons;
                 return t.replace(t.find("2024-05-10T10:31:00-03:00"), 25, "ontem");
               }()),
      ret_lote("128",
               [&] {
                 std::string t = bons;
                 return t.replace(t.find(chave().to_string()), 44, std::string(44, '1'));
               }()),
  };
  for (const auto& t : textos) {
    res::stack s;
    auto r = resp::lote_evento::from_xml(carregar(t), s);
    EXPECT_TRUE(s.failed()) << t;
    EXPECT_TRUE(r.get_eventos().empty()) << t;
  }
  res::stack s;
  resp::lote_evento::from_xml(velk::xml::v6::document(), s);
  EXPECT_TRUE(s.failed());
}

// procEventoNFe: the signed event and its answer, valid and read back.
TEST(distribuicao_evento, monta_valida_e_relê) {
  auto pedido = cancelamento_assinado();
  res::stack s;
  auto lote = resp::lote_evento::from_xml(carregar(ret_lote("128", ret_evento("110111", "135"))), s);
  ASSERT_FALSE(s.failed());
  auto d = dist::evento::from_data(pedido, lote.get_eventos()[0], s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(validar(d.get_xml(), "procEventoNFe_v1.00.xsd"), "");
  EXPECT_EQ(validar(d.get_xml(), "procEventoCancNFe_v1.00.xsd"), "");

  auto lido = dist::evento::from_xml(carregar(texto(d.get_xml())), s);
  ASSERT_FALSE(s.failed());
  auto r = lido.get_requisicao(s);
  auto a = lido.get_resposta(s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_TRUE(r.get_informacoes_evento() == pedido.get_informacoes_evento());
  ASSERT_EQ(a.index(), 1u);
  EXPECT_EQ(core::get_if<resp::cancelamento>(&a)->get_numero_protocolo().value(), 135240000000001ULL);
}

TEST(distribuicao_evento, resposta_de_outro_evento_e_recusada) {
  auto pedido = cancelamento_assinado();
  res::stack s;
  auto outra = resp::lote_evento::from_xml(carregar(ret_lote("128", ret_evento("110110", "135"))), s);
  dist::evento::from_data(pedido, outra.get_eventos()[0], s);
  EXPECT_TRUE(s.failed());
  res::stack s2;
  dist::evento::from_data(pedido, resp::evento(core::monostate{}), s2);
  EXPECT_TRUE(s2.failed());
  res::stack s3;
  dist::evento::from_data(req::evento(), outra.get_eventos()[0], s3);
  EXPECT_TRUE(s3.failed());
}

// The type names of the answer alternatives are what operators read in the
// log when an answer of the wrong kind arrives.
TEST(resposta_evento, nomes_dos_tipos_das_alternativas) {
  const char* nomes[] = {
      "N4velk4core2v69monostateE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta12cancelamentoE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta34cancelamento_insucesso_entrega_nfeE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta14carta_correcaoE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta8epec_nfeE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta14evento_ibs_cbsE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta21insucesso_entrega_nfeE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta25manifestacao_destinatarioE",
      "N4velk3erp3v104erfb3nfe10sefaz_data8resposta16ator_interessadoE",
  };
  const resp::evento alternativas[] = {core::monostate{},
                                       resp::cancelamento{},
                                       resp::cancelamento_insucesso_entrega_nfe{},
                                       resp::carta_correcao{},
                                       resp::epec_nfe{},
                                       resp::evento_ibs_cbs{},
                                       resp::insucesso_entrega_nfe{},
                                       resp::manifestacao_destinatario{},
                                       resp::ator_interessado{}};
  for (std::size_t i = 0; i < std::size(alternativas); ++i) {
    EXPECT_EQ(alternativas[i].index(), i);
    core::visit([&](const auto& a) { EXPECT_STREQ(typeid(a).name(), nomes[i]); }, alternativas[i]);
  }
}

// Every kind of event goes into its distribution form with its answer, which
// validates and reads back to the answer class of its kind.
TEST(distribuicao_evento, cada_tipo_com_sua_resposta) {
  auto indice_resposta = [](const std::string& tipo) -> std::size_t {
    if (tipo == "110111" || tipo == "110112") return 1;
    if (tipo == "110193") return 2;
    if (tipo == "110110") return 3;
    if (tipo == "110192") return 6;
    if (tipo == "110150") return 8;
    return 5;
  };
  for (const auto& c : casos()) {
    SCOPED_TRACE(c.tipo);
    res::stack s;
    auto e = c.montar(s);
    ASSERT_TRUE(e.assinar(cert().pkcs12, s));
    req::lote_evento pedido;
    ASSERT_TRUE(pedido.append(e));
    auto lote = resp::lote_evento::from_xml(
        carregar(ret_lote("128", ret_evento(c.tipo, "135", e.get_numero_sequencial()))), pedido, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    ASSERT_EQ(lote.get_eventos().size(), 1u);
    EXPECT_EQ(lote.get_eventos()[0].index(), indice_resposta(c.tipo));
    auto d = dist::evento::from_data(e, lote.get_eventos()[0], s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(validar(d.get_xml(), "procEventoNFe_v1.00.xsd"), "");
    if (c.schema_proc) {
      EXPECT_EQ(validar(d.get_xml(), c.schema_proc), "");
    }
    auto lido = dist::evento::from_xml(carregar(texto(d.get_xml())), s);
    EXPECT_TRUE(lido.get_requisicao(s).get_informacoes_evento() == e.get_informacoes_evento());
    EXPECT_EQ(lido.get_resposta(s).index(), indice_resposta(c.tipo));
    EXPECT_FALSE(s.failed()) << s.get_message();
  }
}
