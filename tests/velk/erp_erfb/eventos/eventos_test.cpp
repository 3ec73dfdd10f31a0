#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../xmldsig.h"
#include "apoio.h"
#include "exemplos.h"
#include "support/paths.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/lote_evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/result_category.h"

namespace core = velk::core::v6;
namespace res = velk::core::v6::result;
namespace erfb = velk::erp::v10::erfb;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
using namespace tovra::test::eventos;

namespace {

const erfb::ambiente homologacao = erfb::ambiente::homologacao;

}  // namespace

// Every kind: the event validates (envelope and detail), its signature
// verifies, and it reads back to the same values.
TEST(evento, cada_tipo_monta_valida_assina_e_relê) {
  for (const auto& c : casos()) {
    SCOPED_TRACE(c.tipo);
    res::stack s;
    req::evento e = c.montar(s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(e.get_tipo_evento(), c.tipo);
    EXPECT_EQ(e.get_informacoes_evento().index(), c.indice);
    ASSERT_TRUE(e.assinar(cert().pkcs12, s)) << s.get_message();

    req::lote_evento lote(202405101030150ULL);
    ASSERT_TRUE(lote.append(e, s));
    auto envio = lote.get_xml(s);
    ASSERT_FALSE(s.failed());
    EXPECT_EQ(validar(envio, "envEvento_v1.00.xsd"), "");
    if (c.schema_lote) {
      EXPECT_EQ(validar(envio, c.schema_lote), "");
    }
    const auto* det = e.get_xml().find_path({"infEvento", "detEvento"});
    ASSERT_NE(det, nullptr);
    velk::xml::v6::element detalhe = *det;
    detalhe.add_namespace({"", "http://www.portalfiscal.inf.br/nfe"});
    EXPECT_EQ(validar(detalhe, c.schema_detalhe), "");

    const std::string t = texto(envio);
    std::string motivo;
    EXPECT_TRUE(tovra::test::xmldsig::verificar(t, cert().gerado.certificate_pem, "infEvento", motivo)) << motivo;

    auto doc = carregar(texto(e.get_xml()));
    req::evento lido = req::evento::from_xml(doc, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_TRUE(lido.is_assinado());
    EXPECT_EQ(lido.get_chave_acesso(), e.get_chave_acesso());
    EXPECT_EQ(lido.get_data_hora_evento(), agora());
    EXPECT_EQ(lido.get_numero_sequencial(), e.get_numero_sequencial());
    EXPECT_EQ(lido.get_id(), e.get_id());
    EXPECT_TRUE(lido.get_informacoes_evento() == e.get_informacoes_evento());
    // What was read signs the same bytes: the signature still verifies.
    EXPECT_TRUE(
        tovra::test::xmldsig::verificar(texto(lido.get_xml()), cert().gerado.certificate_pem, "infEvento", motivo))
        << motivo;
  }
}

TEST(evento, identificacao_e_orgao) {
  res::stack s;
  auto c = req::cancelamento::from_data("Cancelamento por erro de digitacao", 135240000012345ULL, s);
  auto e = req::evento::from_data(c, chave(), erfb::ambiente::producao, agora(), s);
  EXPECT_EQ(e.get_id(), "ID110111" + chave().to_string() + "01");
  EXPECT_EQ(e.get_codigo_orgao(), 35);
  EXPECT_EQ(e.get_xml().find_path({"infEvento", "tpAmb"})->get_text(), "1");
  EXPECT_EQ(e.get_xml().find_path({"infEvento", "dhEvento"})->get_text(), "2024-05-10T10:30:15-03:00");
  EXPECT_EQ(e.get_xml().find_path({"infEvento", "CNPJ"})->get_text(), "11222333000181");

  auto a = req::ator_interessado::from_data(velk::erp::v10::estado::sp, req::ator_interessado::tipo_autor::emitente,
                                            velk::erp::v10::cpf::from_string("52998224725").value(), {}, s);
  auto ev = req::evento::from_data(a, chave(), erfb::ambiente::producao,
                                   velk::erp::v10::cpf::from_string("52998224725").value(), agora(), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(ev.get_codigo_orgao(), 91);
  EXPECT_EQ(ev.get_xml().find_path({"infEvento", "CPF"})->get_text(), "52998224725");
  auto det = *ev.get_xml().find_path({"infEvento", "detEvento"});
  det.add_namespace({"", "http://www.portalfiscal.inf.br/nfe"});
  EXPECT_EQ(validar(det, "e110150_v1.00.xsd"), "");
}

// Values outside the layout are refused on the stack, never written.
TEST(evento, dados_invalidos_falham_na_pilha) {
  struct caso {
    const char* nome;
    std::function<void(res::stack&)> montar;
  };
  const caso casos_invalidos[] = {
      {"justificativa curta", [](res::stack& s) { req::cancelamento::from_data("curta", 135240000012345ULL, s); }},
      {"protocolo de 10 dígitos",
       [](res::stack& s) { req::cancelamento::from_data("Justificativa valida", 1352400000ULL, s); }},
      {"correção com espaço no fim",
       [](res::stack& s) { req::carta_correcao::from_data("Texto da correcao valido ", s); }},
      {"correção com quebra de linha",
       [](res::stack& s) { req::carta_correcao::from_data("Texto da\ncorrecao valido", s); }},
      {"sequência 0",
       [](res::stack& s) {
         auto d = req::carta_correcao::from_data("Texto da correcao valido", s);
         req::evento::from_data(d, chave(), homologacao, agora(), 0, s);
       }},
      {"sequência 100",
       [](res::stack& s) {
         auto d = req::carta_correcao::from_data("Texto da correcao valido", s);
         req::evento::from_data(d, chave(), homologacao, agora(), 100, s);
       }},
      {"fuso com minutos",
       [](res::stack& s) {
         auto d = req::carta_correcao::from_data("Texto da correcao valido", s);
         req::evento::from_data(d, chave(), homologacao,
                                core::datetime(core::date(1, 1, 2024), core::time(1, 0, 0), -9000), 1, s);
       }},
      {"chave vazia",
       [](res::stack& s) {
         auto d = req::carta_correcao::from_data("Texto da correcao valido", s);
         req::evento::from_data(d, erfb::chave_acesso(), homologacao, agora(), 1, s);
       }},
      {"item repetido",
       [](res::stack& s) {
         using g = req::importacao_alc_zfm::grupo_consumo;
         auto e = g::grupo_controle_estoque::from_data(dec(1, 0), "UN", s);
         req::importacao_alc_zfm::from_data(
             velk::erp::v10::estado::am, "v",
             {g::from_data(1, dec(1, 0), dec(1, 0), e, s), g::from_data(1, dec(1, 0), dec(1, 0), e, s)}, s);
       }},
      {"sem grupos",
       [](res::stack& s) { req::perda_durante_transporte::from_data(velk::erp::v10::estado::sp, "v", {}, s); }},
      {"correção com caractere fora do leiaute",
       [](res::stack& s) { req::carta_correcao::from_data("Preco em \xE2\x82\xAC corrigido aqui", s); }},
      {"correção que não é UTF-8", [](res::stack& s) { req::carta_correcao::from_data("Texto \xC3 da correcao", s); }},
      {"item 991",
       [](res::stack& s) {
         using g = req::importacao_alc_zfm::grupo_consumo;
         g::from_data(991, dec(1, 0), dec(1, 0), g::grupo_controle_estoque(), s);
       }},
      {"valor negativo",
       [](res::stack& s) {
         using g = req::fornecimento_nao_realizado::grupo_item_nao_fornecido;
         g::from_data(1, dec(-1, 0), dec(1, 0), g::grupo_controle_estoque(), s);
       }},
      {"valor com 3 casas",
       [](res::stack& s) {
         using g = req::fornecimento_nao_realizado::grupo_item_nao_fornecido;
         g::from_data(1, dec(1001, 3), dec(1, 0), g::grupo_controle_estoque(), s);
       }},
      {"unidade de 7 caracteres",
       [](res::stack& s) {
         req::consumo_pessoal::grupo_consumo::grupo_controle_estoque::from_data(dec(1, 0), "UNIDADE", s);
       }},
      {"insucesso outros sem justificativa",
       [](res::stack& s) {
         req::insucesso_entrega_nfe::from_data(35, agora(), {}, req::insucesso_entrega_nfe::motivo::outros, {}, {}, {},
                                               "2jmj7l5rSw0yVb/vlWAYkK/YBwk=", {}, s);
       }},
      {"insucesso hash que não é SHA-1",
       [](res::stack& s) {
         req::insucesso_entrega_nfe::from_data(35, agora(), {}, req::insucesso_entrega_nfe::motivo::recusa_recebedor,
                                               {}, {}, {}, "aGFzaA==", {}, s);
       }},
      {"insucesso só latitude",
       [](res::stack& s) {
         req::insucesso_entrega_nfe::from_data(35, agora(), {}, req::insucesso_entrega_nfe::motivo::recusa_recebedor,
                                               {}, core::optional<core::decimal>(dec(1, 0)), {},
                                               "2jmj7l5rSw0yVb/vlWAYkK/YBwk=", {}, s);
       }},
      {"ator sem CNPJ nem CPF",
       [](res::stack& s) {
         req::ator_interessado::from_data(velk::erp::v10::estado::sp, req::ator_interessado::tipo_autor::emitente,
                                          core::monostate{}, {}, s);
       }},
      {"cancelar evento de tipo desconhecido",
       [](res::stack& s) {
         req::cancelar_evento::from_data(velk::erp::v10::estado::sp, "v",
                                         static_cast<req::cancelar_evento::codigo_evento>(6), 135240000077777ULL, s);
       }},
      {"previsão de entrega vazia",
       [](res::stack& s) {
         req::atualizar_previsao_entrega::from_data(velk::erp::v10::estado::sp, "v", core::date(), s);
       }},
  };
  for (const auto& c : casos_invalidos) {
    res::stack s;
    c.montar(s);
    ASSERT_TRUE(s.failed()) << c.nome;
    EXPECT_EQ(&s.get_category(), &req::requisicao_result_category::instance()) << c.nome;
  }
}

TEST(evento, lote_recusa_evento_sem_assinatura_lote_cheio_e_lote_vazio) {
  res::stack s;
  auto d = req::carta_correcao::from_data("Texto da correcao valido", s);
  auto e = req::evento::from_data(d, chave(), homologacao, agora(), 1, s);
  req::lote_evento lote;
  EXPECT_FALSE(lote.append(e));
  lote.get_xml(s);
  EXPECT_TRUE(s.failed());
  s.reset();
  ASSERT_TRUE(e.assinar(cert().pkcs12, s));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(lote.append(e));
  EXPECT_FALSE(lote.append(e, s));
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(lote.get_eventos().size(), 20u);
  res::stack s2;
  lote.set_id_lote(1000000000000000ULL);
  lote.get_xml(s2);
  EXPECT_TRUE(s2.failed());
}

TEST(evento, xml_que_nao_e_evento_falha_sem_quebrar) {
  const char* textos[] = {
      "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>",
      "<evento/>",
      "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento><cOrgao>35</cOrgao></infEvento></evento>",
      "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infEvento><cOrgao>35</cOrgao><tpAmb>2</tpAmb>"
      "<chNFe>123</chNFe><dhEvento>x</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
      "<detEvento/></infEvento></evento>",
  };
  for (const char* t : textos) {
    res::stack s;
    auto e = req::evento::from_xml(carregar(t), s);
    EXPECT_TRUE(s.failed()) << t;
    EXPECT_TRUE(e.is_empty()) << t;
  }
  res::stack s;
  auto vazio = req::evento::from_xml(velk::xml::v6::element(), s);
  EXPECT_TRUE(s.failed());
  EXPECT_TRUE(vazio.is_empty());
  // The cancellation detail of an empty element, as the substitution's refusal makes it.
  res::stack s2;
  auto c = req::cancelamento::from_xml(velk::xml::v6::element(), req::tipo_cancelamento::normal, s2);
  EXPECT_TRUE(s2.failed());
  EXPECT_EQ(c.get_tipo_cancelamento(), req::tipo_cancelamento::normal);
}

// A real cancellation request of a peer: its key was edited after the
// fact and its check digit no longer holds, which is refused; with the digit
// put right it reads as a cancellation.
TEST(evento, le_cancelamento_real) {
  std::string t = ler_arquivo((tovra::test::peer_fixtures_dir() / "req_evento_cancela.xml").string());
  auto ler = [](const std::string& texto, res::stack& s) {
    auto doc = carregar(texto);
    const auto* env = doc.get_root()->find_path({"Body", "nfeDadosMsg", "envEvento", "evento"});
    EXPECT_NE(env, nullptr);
    return env ? req::evento::from_xml(*env, s) : req::evento();
  };
  res::stack recusa;
  ler(t, recusa);
  ASSERT_TRUE(recusa.failed());
  EXPECT_EQ(recusa.get_argument_range()[0].get_value(), "infEvento/chNFe");

  const std::string errada = "35150300822602000124650010009923461099234656";
  std::string certa = errada.substr(0, 43) + std::to_string(erfb::chave_acesso::calcular_digito(errada.substr(0, 43)));
  for (auto p = t.find(errada); p != std::string::npos; p = t.find(errada)) t.replace(p, 44, certa);
  res::stack s;
  auto e = ler(t, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const auto* c = core::get_if<req::cancelamento>(&e.get_informacoes_evento());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_protocolo(), 135150001686732ULL);
  EXPECT_EQ(c->get_justificativa(), "Apenas um teste para ver como e montada a mensagem");
  EXPECT_EQ(e.get_data_hora_evento().get_offset(), -7200);
  EXPECT_EQ(e.get_chave_acesso().to_string(), certa);
  EXPECT_TRUE(e.is_assinado());
}
