#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/type/backup.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;
using horario = velk::core::v6::time;

namespace {

std::string arquivo(int versao, const std::string& membros) {
  return "{\"version\": " + std::to_string(versao) + R"(, "kind": "tovra_backup", )" + membros + "}";
}

TEST(configuration_backup, builder_table) {
  struct caso {
    std::string texto;
    falha f;
    bool automatico = false;
    std::vector<horario> horarios{};
  };
  const caso casos[] = {
      {arquivo(
           1,
           R"("realizado_externamente": false, "realizado_automaticamente": true, "diretorio": "/b", "horarios": [])"),
       ok(), false},
      {arquivo(0, R"("realizado_externamente": false, "diretorio": "/b", "horarios": ["02:00"])"),
       ok(),
       false,
       {horario(2, 0, 0)}},
      {arquivo(
           2,
           R"("realizado_externamente": false, "realizado_automaticamente": true, "diretorio": "/b", "horarios": ["02:00:00", "23:30", "02:00:00"])"),
       ok(),
       true,
       {horario(2, 0, 0), horario(23, 30, 0), horario(2, 0, 0)}},
      {arquivo(
           7,
           R"("realizado_externamente": false, "realizado_automaticamente": true, "diretorio": "/b", "horarios": [])"),
       ok(), true},
      {arquivo(2, R"("realizado_externamente": false, "diretorio": "/b", "horarios": [])"),
       ausente("<doc>.realizado_automaticamente")},
      {arquivo(2, R"("realizado_externamente": false, "realizado_automaticamente": true, "diretorio": "/b")"),
       ausente("<doc>.horarios")},
      {arquivo(1, R"("realizado_externamente": false, "diretorio": 1, "horarios": [])"),
       invalido("<doc>.diretorio", 0)},
      {arquivo(1, R"("realizado_externamente": "nao", "diretorio": "/b", "horarios": [])"),
       invalido("<doc>.realizado_externamente", 0)},
      {arquivo(1, R"("realizado_externamente": false, "diretorio": "/b", "horarios": ["01:00", "meio-dia"])"),
       invalido("<doc>.horarios[1]", 2)},
      {arquivo(1, R"("realizado_externamente": false, "diretorio": "/b", "horarios": ["01:00", "02:00", 3])"),
       invalido("<doc>.horarios[2]", 0)},
      {R"({"version": 1, "kind": "tovra_uf"})", kind_diferente()},
  };
  for (const auto& c : casos) {
    cfg::type::backup registro;
    if (!montar(cfg::type::backup::montar, c.texto, c.f, registro)) continue;
    EXPECT_FALSE(registro.realizado_externamente());
    EXPECT_EQ(registro.realizado_automaticamente(), c.automatico) << c.texto;
    EXPECT_EQ(registro.diretorio().to_string(), "/b");
    EXPECT_EQ(registro.horarios(), c.horarios) << c.texto;
  }
}

TEST(configuration_backup, default_and_round_trip_as_version_2) {
  const cfg::type::backup padrao;
  EXPECT_TRUE(padrao.realizado_externamente());
  EXPECT_FALSE(padrao.realizado_automaticamente());
  EXPECT_TRUE(padrao.diretorio().is_empty());
  EXPECT_TRUE(padrao.horarios().empty());

  auto v1 = cfg::type::backup::montar(
      bytes(arquivo(1, R"("realizado_externamente": false, "diretorio": "/var/backup", "horarios": ["03:15"])")));
  ASSERT_TRUE(v1);
  auto escrito = cfg::type::backup::gerar(v1.value());
  ASSERT_TRUE(escrito);
  const std::string texto = escrito.value().to_string();
  EXPECT_NE(texto.find("\"version\": 2"), std::string::npos);
  EXPECT_NE(texto.find("\"03:15:00\""), std::string::npos);
  auto relido = cfg::type::backup::montar(escrito.value());
  ASSERT_TRUE(relido) << relido.get_error().get_message();
  EXPECT_EQ(relido.value(), v1.value());

  cfg::type::backup invalido;
  invalido.set_horarios({horario(25, 0, 0)});
  auto r = cfg::type::backup::gerar(invalido);
  ASSERT_FALSE(r);
  verificar(r.get_error(), geral());
}

}  // namespace
