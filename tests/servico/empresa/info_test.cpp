#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "db/connections.h"
#include "fixture.h"
#include "servico/empresa/empresa.h"
#include "servico/empresa/info.h"
#include "sql/test_url.h"
#include "velk/log/capturing.h"

namespace tovra::test {
namespace {

namespace servico = app::servico;
using item = std::pair<std::string, int>;
using velk::core::v6::result::stack;

using Consultas = servico_empresa;

TEST_F(Consultas, ConfigurationAndLayout) {
  registrar(certificates::make());
  const auto r = servico::consultar_configuracoes_empresa(cnpj_teste, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(static_cast<int>(r.modo_emissao), 0);
  EXPECT_EQ(static_cast<int>(r.ambiente), 0);
  EXPECT_EQ(r.fuso_horario, -10800);
  EXPECT_EQ(static_cast<int>(r.versao_documento), 1);
  const auto ok = linhas("Consulta de configurações de empresa realizada com sucesso");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_TRUE(ok[0].fields.empty());
  EXPECT_EQ(static_cast<int>(servico::obter_versao_layout(cnpj_teste, s)), 1);
  EXPECT_EQ(linhas("Serviço concluído com sucesso").size(), 1u);

  auto admin = principal->connect();
  execute(admin.get(), "DELETE FROM certificado");
  execute(admin.get(), "DELETE FROM configuracao");
  execute(admin.get(), "DELETE FROM empresa");
  const auto vazio = servico::consultar_configuracoes_empresa(cnpj_teste, s);
  EXPECT_EQ(itens(s), (std::vector<item>{{"tovra-app-servico-geral", 1}}));
  EXPECT_EQ(vazio.fuso_horario, 0);
  EXPECT_EQ(static_cast<int>(vazio.versao_documento), 0);
  const auto nao = linhas("Empresa 11222333000181 não encontrada");
  ASSERT_EQ(nao.size(), 1u);
  EXPECT_EQ(campo(nao[0], "CNPJ"), "11222333000181");
}

TEST_F(Consultas, StatusOfBothDatabases) {
  const auto lista = servico::obter_status(s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0].database, "tovra");
  EXPECT_EQ(lista[1].database, "xml");
  // The schema versions the updater left, read apart.
  EXPECT_EQ(lista[0].database_version, consulta("SELECT versao_bd FROM meta_informacoes").toInt());
  EXPECT_GE(lista[0].database_version, 20);
  EXPECT_GE(lista[1].database_version, 9);
  EXPECT_NE(lista[0].database_version, lista[1].database_version);
  for (const auto& e : lista) {
    EXPECT_FALSE(e.mysql_version.empty());
    EXPECT_GT(e.max_connections, 0);
    EXPECT_GE(e.active_connections, 1);
    EXPECT_GE(e.max_connections_latency, 0);
    EXPECT_GE(e.database_version_latency, 0);
  }
  EXPECT_EQ(linhas("Status processado com sucesso").size(), 1u);

  // A thread whose main database cannot be reached: nothing is returned and
  // the XML database is not tried.
  const QUrl boa = sql_url(*principal);
  QUrl ruim = boa;
  ruim.setPort(1);
  app::database::definir_url_principal(ruim);
  velk::log::v6::capturing::clear();
  std::vector<item> falha;
  std::size_t tamanho = 99;
  std::thread([&] {
    stack local;
    tamanho = servico::obter_status(local).size();
    falha = itens(local);
  }).join();
  app::database::definir_url_principal(boa);
  EXPECT_EQ(tamanho, 0u);
  EXPECT_EQ(falha, (std::vector<item>{{"tovra-app-geral", 2}}));
  EXPECT_EQ(linhas("Falha ao conectar com o banco de dados tovra").size(), 1u);
  EXPECT_TRUE(linhas("Status processado com sucesso").empty());

  // The XML database alone down: no entry for the main one either.
  QUrl xml_ruim = sql_url(*xml);
  xml_ruim.setPort(1);
  app::database::definir_url_xml(xml_ruim);
  std::thread([&] {
    stack local;
    tamanho = servico::obter_status(local).size();
    falha = itens(local);
  }).join();
  app::database::definir_url_xml(sql_url(*xml));
  EXPECT_EQ(tamanho, 0u);
  EXPECT_EQ(falha, (std::vector<item>{{"tovra-app-geral", 2}}));
  EXPECT_EQ(linhas("Falha ao conectar com o banco de dados xml").size(), 1u);
}

TEST(VersaoTovra, VersionAndLibraries) {
  const auto v = servico::obter_versao_tovra();
  EXPECT_EQ(v.versao_tovra, "2.13.1");
  struct esperado {
    const char* nome;
    const char* compilacao;
  };
  const esperado lista[] = {{"velk-base", "compilação: 6.0.0"},
                            {"velk-json", "compilação: 6.0.0"},
                            {"velk-io", "compilação: 6.0.0"},
                            {"velk-network", "compilação: 8.0.0"},
                            {"velk-erp", "compilação: 10.0.1"}};
  ASSERT_EQ(v.dependencias.size(), std::size(lista));
  for (std::size_t i = 0; i < std::size(lista); ++i) {
    EXPECT_EQ(v.dependencias[i].nome, lista[i].nome);
    EXPECT_EQ(v.dependencias[i].versao_compilacao, lista[i].compilacao);
    EXPECT_FALSE(v.dependencias[i].versao_atual.empty());
  }
}

}  // namespace
}  // namespace tovra::test
