#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/informacoes_adicionais.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
namespace wsi = tovra::app::web_service_info;
namespace info = tovra::app::informacoes_adicionais;
namespace erfb = velk::erp::v10::erfb;
namespace core = velk::core::v6;
using cfg::tipo_servico;
using erfb::ambiente;
using erfb::modelo;
using erfb::nfe::servidor_emissao;
using erfb::nfe::versao;
using erfb::nfe::versao_qrcode;
using tovra::test::configuracao::bytes;
using velk::erp::v10::estado;

namespace {

std::string endereco(const std::string& e, const char* async = nullptr) {
  std::string r = "{";
  if (async) r += std::string("\"always_async\": ") + async + ", ";
  return r + R"("endpoint": ")" + e + R"(", "action": ")" + e + R"(/a", "namespace": ")" + e + R"(/n"})";
}

std::string servico(const std::string& nome) {
  return "{\"homologacao\": " + endereco("h-" + nome) + ", \"producao\": " + endereco("p-" + nome) + "}";
}

const std::string web_servers = R"({"version": 1, "kind": "tovra_web_server", "web_servers": [
    {"nome": "XX", "modelo": 55, "versao": "4.00", "servicos": {
        "consulta": )" + servico("consulta") +
                                R"(, "evento": )" + servico("evento") + R"(,
        "inutilizacao": )" + servico("inutilizacao") +
                                R"(, "status": )" + servico("status") + R"(,
        "autorizacao": {"homologacao": )" +
                                endereco("h-aut") + R"(, "producao": )" + endereco("p-aut", "true") + R"(},
        "ret_autorizacao": )" + servico("ret") +
                                R"(}},
    {"nome": "XX", "modelo": 65, "versao": "4.00", "servicos": {"autorizacao": {"homologacao": )" +
                                endereco("h-nfce") + R"(}}},
    {"nome": "AN", "modelo": 55, "versao": "4.00", "servicos": {"evento": )" +
                                servico("an-evento") + R"(}},
    {"nome": "", "modelo": 55, "versao": "3.10", "servicos": {"autorizacao": )" +
                                servico("vazio") + R"(}}
]})";

const std::string ufs = R"({"version": 1, "kind": "tovra_uf", "ufs": [
    {"codigo_ibge": 35, "url_qrcode": [{"versao": 200, "homologacao": "qh200", "producao": "qp200"},
                                       {"versao": 100, "homologacao": "qh100", "producao": "qp100"}],
     "autorizadores": [
        {"nome": "XX", "modelos": [55, 65], "ambientes": ["homologacao", "producao"],
         "servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"]},
        {"nome": "YY", "modelos": [65], "ambientes": ["producao"], "servicos_tovra": ["autorizacao"]}]},
    {"codigo_ibge": 33, "url_chave": {"homologacao": "ch", "producao": "cp"},
     "url_qrcode": [{"versao": 200, "homologacao": "rh200", "producao": "rp200"}],
     "autorizadores": [
        {"nome": "YY", "modelos": [65], "ambientes": ["homologacao"], "servicos_tovra": ["autorizacao"]},
        {"nome": "XX", "modelos": [65], "ambientes": ["homologacao"], "servicos_tovra": ["autorizacao"]}]}
]})";

class registro : public ::testing::Test {
 protected:
  void SetUp() override {
    auto u = cfg::type::uf::montar(bytes(ufs));
    ASSERT_TRUE(u) << u.get_error().get_message();
    info::definir_ufs(u.value());
    auto w = cfg::type::web_server::montar(bytes(web_servers));
    ASSERT_TRUE(w) << w.get_error().get_message();
    auto c = cfg::type::contingencia::montar(bytes(
        R"({"version": 1, "kind": "tovra_contingencia", "ambiente_nacional": "AN", "contingencia_svc_rs": "XX"})"));
    ASSERT_TRUE(c);
    wsi::carregar_tabela(tabela, w.value(), c.value());
  }
  void TearDown() override { info::definir_ufs(cfg::type::uf{}); }

  erfb::nfe::web_server_info pedir(servidor_emissao s, estado e, modelo m, tipo_servico t, versao v, ambiente a,
                                   core::result::stack& rs) {
    return wsi::obter_web_server_info(tabela, s, e, m, t, v, a, rs);
  }

  wsi::tabela tabela;
};

TEST_F(registro, lookups_that_find_a_web_service) {
  struct caso {
    servidor_emissao servidor;
    estado uf;
    modelo m;
    tipo_servico servico;
    ambiente amb;
    const char* endpoint;
    bool async;
  };
  const caso casos[] = {
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::autorizacao, ambiente::producao, "p-aut",
       true},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::autorizacao, ambiente::homologacao, "h-aut",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::cancelamento, ambiente::producao, "p-evento",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::carta_correcao, ambiente::producao, "p-evento",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::insucesso, ambiente::producao, "p-evento",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::ator_interessado, ambiente::producao,
       "p-evento", false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::evento_ibs_cbs, ambiente::producao, "p-evento",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::consulta_recibo, ambiente::producao, "p-ret",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::consulta, ambiente::homologacao, "h-consulta",
       false},
      {servidor_emissao::proprio, estado::sp, modelo::nfe, tipo_servico::inutilizacao, ambiente::producao,
       "p-inutilizacao", false},
      {servidor_emissao::svc_rs, estado::rj, modelo::nfe, tipo_servico::autorizacao, ambiente::producao, "p-aut", true},
      {servidor_emissao::ambiente_nacional, estado::ba, modelo::nfe, tipo_servico::ator_interessado, ambiente::producao,
       "p-an-evento", false},
      {static_cast<servidor_emissao>(9), estado::sp, modelo::nfce, tipo_servico::autorizacao, ambiente::homologacao,
       "h-nfce", false},
  };
  for (const auto& c : casos) {
    core::result::stack rs;
    const auto r = pedir(c.servidor, c.uf, c.m, c.servico, versao::v4_00, c.amb, rs);
    EXPECT_FALSE(rs.failed()) << c.endpoint << ": " << (rs.failed() ? rs.current().get_arguments()[0].get_value() : "");
    EXPECT_EQ(r.get_endpoint_url(), c.endpoint);
    EXPECT_EQ(r.get_action_url(), std::string(c.endpoint) + "/a");
    EXPECT_EQ(r.get_namespace_url(), std::string(c.endpoint) + "/n");
    EXPECT_EQ(r.get_namespace_prefix(), "nfe");
    EXPECT_EQ(r.get_ambiente(), c.amb);
    EXPECT_EQ(r.is_async(), c.async) << c.endpoint;
  }
}

struct argumentos {
  std::string mensagem, servico, uf, ambiente, versao, servidor, modelo;
};

void verificar_item_1(const core::result::stack::item& item, const argumentos& a) {
  EXPECT_STREQ(item.get_category().name(), "tovra-web_service_info-result_category");
  EXPECT_EQ(item.get_value(), 1);
  EXPECT_STREQ(item.get_message(), "O web service é inválido");
  std::vector<std::pair<std::string, std::string>> lidos;
  for (const auto& arg : item.get_arguments()) lidos.emplace_back(arg.get_name(), arg.get_value());
  const std::vector<std::pair<std::string, std::string>> esperados = {
      {"mensagem", a.mensagem}, {"servico", a.servico},           {"uf", a.uf},        {"ambiente", a.ambiente},
      {"versao", a.versao},     {"servidor_emissao", a.servidor}, {"modelo", a.modelo}};
  EXPECT_EQ(lidos, esperados);
}

TEST_F(registro, lookups_that_fail_leave_their_items) {
  const std::string sem_servidor = "Não há web server para atender esta requisição";
  const std::string sem_url = "Web server não possui url para atender esta requisição";
  struct caso {
    servidor_emissao servidor;
    estado uf;
    modelo m;
    tipo_servico servico;
    versao v;
    ambiente amb;
    argumentos a;
  };
  const caso casos[] = {
      // Layout versions are never mixed.
      {servidor_emissao::proprio,
       estado::sp,
       modelo::nfe,
       tipo_servico::autorizacao,
       versao::v3_10,
       ambiente::producao,
       {sem_servidor, "autorizacao", "SP", "producao", "3.10", "proprio", "NFe"}},
      // Only a homologation address.
      {servidor_emissao::proprio,
       estado::sp,
       modelo::nfce,
       tipo_servico::autorizacao,
       versao::v4_00,
       ambiente::producao,
       {sem_url, "autorizacao", "SP", "producao", "4.00", "proprio", "NFCe"}},
      // No SVC-AN name: an empty name that no 4.00 server bears.
      {servidor_emissao::svc_an,
       estado::sp,
       modelo::nfe,
       tipo_servico::autorizacao,
       versao::v4_00,
       ambiente::producao,
       {sem_servidor, "autorizacao", "SP", "producao", "4.00", "svc_an", "NFe"}},
      // The national authorizer has no authorisation service.
      {servidor_emissao::ambiente_nacional,
       estado::sp,
       modelo::nfe,
       tipo_servico::autorizacao,
       versao::v4_00,
       ambiente::homologacao,
       {sem_servidor, "autorizacao", "SP", "homologacao", "4.00", "ambiente_nacional", "NFe"}},
  };
  for (const auto& c : casos) {
    core::result::stack rs;
    const auto r = pedir(c.servidor, c.uf, c.m, c.servico, c.v, c.amb, rs);
    ASSERT_EQ(rs.size(), 1u) << c.a.mensagem;
    verificar_item_1(rs.current(), c.a);
    EXPECT_EQ(r.get_endpoint_url(), "");
  }

  // The empty name finds the server named "" in layout 3.10.
  core::result::stack rs;
  EXPECT_EQ(pedir(servidor_emissao::svc_an, estado::sp, modelo::nfe, tipo_servico::autorizacao, versao::v3_10,
                  ambiente::producao, rs)
                .get_endpoint_url(),
            "p-vazio");
  EXPECT_FALSE(rs.failed());
}

TEST_F(registro, state_without_authorizer_replaces_the_stack_then_adds_the_registry_item) {
  core::result::stack rs;
  rs.push_item(wsi::categoria(), 2);
  pedir(servidor_emissao::proprio, estado::rj, modelo::nfe, tipo_servico::autorizacao, versao::v4_00,
        ambiente::producao, rs);
  ASSERT_EQ(rs.size(), 2u);
  auto it = rs.begin();
  verificar_item_1(*it, {"Web server não possui url para atender esta requisição", "autorizacao", "RJ", "producao",
                         "4.00", "proprio", "NFe"});
  ++it;
  EXPECT_STREQ(it->get_category().name(), "tovra-informacoes_adicionais-result_category");
  EXPECT_EQ(it->get_value(), 4);
  EXPECT_STREQ(it->get_message(), "Autorizador não encontrado as configurações");
  ASSERT_EQ(it->get_arguments().size(), 4u);
  EXPECT_EQ(it->get_arguments()[0].get_name(), "estado");
  EXPECT_EQ(it->get_arguments()[3].get_name(), "servico");
  EXPECT_EQ(it->get_arguments()[3].get_value(), "autorizacao");
}

TEST_F(registro, values_without_text_add_code_2_items_before_code_1) {
  core::result::stack rs;
  wsi::registrar_falha("m", static_cast<servidor_emissao>(7), static_cast<estado>(99), modelo::nfe,
                       static_cast<wsi::servico_web_server>(6), versao::v4_00, ambiente::producao, rs);
  std::vector<std::pair<std::string, int>> ordem;  // from the oldest
  std::vector<const core::result::stack::item*> todos;
  for (const auto& item : rs) todos.insert(todos.begin(), &item);
  for (const auto* item : todos) ordem.emplace_back(item->get_category().name(), item->get_value());
  const std::vector<std::pair<std::string, int>> esperado = {{"velk-core-converter", 2},
                                                             {"tovra-web_service_info-result_category", 2},
                                                             {"velk-core-converter", 2},
                                                             {"tovra-web_service_info-result_category", 2},
                                                             {"velk-core-converter", 2},
                                                             {"tovra-web_service_info-result_category", 2},
                                                             {"tovra-web_service_info-result_category", 1}};
  EXPECT_EQ(ordem, esperado);
  EXPECT_EQ(todos[1]->get_arguments()[0].get_value(), "serviço inválido [6]");
  EXPECT_EQ(todos[3]->get_arguments()[0].get_value(), "estado inválido [99]");
  EXPECT_EQ(todos[5]->get_arguments()[0].get_value(), "servidor de emissão inválido [7]");
  verificar_item_1(rs.current(), {"m", "", "", "producao", "4.00", "", "NFe"});
}

TEST_F(registro, key_text_and_service_texts) {
  EXPECT_EQ(wsi::montar_chave("XX", 0, 4, 1), "XX041");
  char buffer[16];
  std::size_t tamanho = 15;
  EXPECT_EQ(wsi::to_chars(buffer, tamanho, wsi::servico_web_server::status), 1);
  EXPECT_EQ(tamanho, 16u);
  tamanho = 16;
  ASSERT_EQ(wsi::to_chars(buffer, tamanho, wsi::servico_web_server::ret_autorizacao), 0);
  EXPECT_EQ(std::string(buffer, tamanho), "ret_autorizacao");
  tamanho = 16;
  EXPECT_EQ(wsi::to_chars(buffer, tamanho, static_cast<wsi::servico_web_server>(6)), 3);
  // Every present slot is registered, "status" included.
  EXPECT_EQ(tabela.servicos.count(wsi::montar_chave("XX", 0, 3, 1)), 1u);
  EXPECT_EQ(tabela.ambiente_nacional, "AN");
  EXPECT_EQ(tabela.contingencia_svc_an, "");
  EXPECT_EQ(tabela.contingencia_svc_rs, "XX");
}

TEST(registro_morte, service_kind_above_8_ends_the_process) {
  wsi::tabela t;
  core::result::stack rs;
  EXPECT_EXIT(wsi::obter_web_server_info(t, servidor_emissao::proprio, estado::sp, modelo::nfe,
                                         static_cast<tipo_servico>(9), versao::v4_00, ambiente::producao, rs),
              ::testing::ExitedWithCode(1), "^BUG FOUND! Unreachable code\\.$");
  EXPECT_EXIT(wsi::categoria().message(3), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(info::categoria().message(3), ::testing::ExitedWithCode(1), "");
}

TEST_F(registro, authorizer_lookup_takes_the_first_that_serves_all_three) {
  core::result::stack rs;
  EXPECT_EQ(info::obter_autorizador(estado::sp, modelo::nfce, ambiente::producao, tipo_servico::autorizacao, rs), "XX");
  EXPECT_EQ(info::obter_autorizador(estado::rj, modelo::nfce, ambiente::homologacao, tipo_servico::autorizacao, rs),
            "YY");
  EXPECT_FALSE(rs.failed());
  EXPECT_EQ(info::obter_autorizador(estado::rj, modelo::nfce, ambiente::producao, tipo_servico::autorizacao, rs), "");
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs.get_value(), 4);
  std::vector<std::string> nomes;
  for (const auto& a : rs.get_argument_range()) nomes.push_back(a.get_name() + "=" + a.get_value());
  EXPECT_EQ(nomes, (std::vector<std::string>{"estado=RJ", "modelo=NFCe", "ambiente=producao", "servico=autorizacao"}));
  rs.reset();
  info::obter_autorizador(estado::mg, modelo::nfe, ambiente::producao, tipo_servico::consulta, rs);
  EXPECT_EQ(rs.get_value(), 4);
}

TEST_F(registro, qrcode_information) {
  core::result::stack rs;
  const auto sp = info::obter(estado::sp, ambiente::homologacao, versao_qrcode::v2, rs);
  EXPECT_FALSE(rs.failed());
  EXPECT_EQ(sp.get_versao_qrcode(), versao_qrcode::v2);
  EXPECT_FALSE(sp.get_url_chave().has_value());
  EXPECT_EQ(sp.get_url_qrcode(), "qh200");

  const auto rj = info::obter(estado::rj, ambiente::producao, versao_qrcode::v2, rs);
  EXPECT_FALSE(rs.failed());
  ASSERT_TRUE(rj.get_url_chave().has_value());
  EXPECT_EQ(*rj.get_url_chave(), "cp");
  EXPECT_EQ(rj.get_url_qrcode(), "rp200");

  struct caso {
    estado uf;
    versao_qrcode v;
  };
  for (const auto& c : {caso{estado::sp, versao_qrcode::v3}, caso{estado::mg, versao_qrcode::v1}}) {
    core::result::stack cheio;
    cheio.push_item(wsi::categoria(), 1);
    cheio.push_item(wsi::categoria(), 2);
    const auto r = info::obter(c.uf, ambiente::homologacao, c.v, cheio);
    ASSERT_EQ(cheio.size(), 1u);
    EXPECT_EQ(cheio.get_value(), 2);
    EXPECT_STREQ(cheio.get_message(), "Informações de QrCode não foram encontradas");
    ASSERT_EQ(cheio.get_argument_range().size(), 3u);
    EXPECT_EQ(cheio.get_argument_range()[2].get_name(), "versao");
    EXPECT_EQ(r.get_versao_qrcode(), versao_qrcode::v1);
    ASSERT_TRUE(r.get_url_chave().has_value());
    EXPECT_EQ(*r.get_url_chave(), "");
    EXPECT_EQ(r.get_url_qrcode(), "");
  }
}

TEST(registro_vazio, before_the_states_are_stored_every_lookup_fails) {
  info::definir_ufs(cfg::type::uf{});
  core::result::stack rs;
  info::obter(estado::sp, ambiente::producao, versao_qrcode::v1, rs);
  EXPECT_EQ(rs.get_value(), 2);
  info::obter_autorizador(estado::sp, modelo::nfe, ambiente::producao, tipo_servico::autorizacao, rs);
  EXPECT_EQ(rs.get_value(), 4);
}

}  // namespace
