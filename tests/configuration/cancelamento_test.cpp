#include <gtest/gtest.h>

#include <string>

#include "configuration/type/cancelamento.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;
using std::chrono::minutes;
using velk::erp::v10::erfb::ambiente;

namespace {

std::string arquivo(const std::string& prazos) {
  return R"({"version": 1, "kind": "tovra_cancelamento", "prazos": [)" + prazos + "]}";
}

std::string prazo(const char* uf, const char* amb, std::int64_t min, const char* data) {
  return std::string(R"({"uf": ")") + uf + R"(", "ambiente": ")" + amb + R"(", "minutos": )" + std::to_string(min) +
         R"(, "data_atualizacao": ")" + data + "\"}";
}

TEST(configuration_cancelamento, builder_table) {
  const std::string bom = prazo("SP", "producao", 30, "2024-01-01");
  struct caso {
    std::string texto;
    falha f;
  };
  const caso casos[] = {
      {arquivo(""), ok()},
      {arquivo(bom + ", " + prazo("BR", "homologacao", 4294967295, "2023-12-31")), ok()},
      {arquivo(R"({"uf": "SP", "ambiente": "Producao", "minutos": 1, "data_atualizacao": "2024-01-01"})"),
       parsing("<doc>.prazos[0].ambiente", 2)},
      {arquivo(R"({"uf": "SP", "ambiente": 1, "minutos": 1, "data_atualizacao": "2024-01-01"})"),
       invalido("<doc>.prazos[0].ambiente", 0)},
      {arquivo(bom + R"(, {"uf": "SP", "ambiente": "producao", "data_atualizacao": "2024-01-01"})"),
       ausente("<doc>.prazos[1].minutos")},
      {arquivo(R"({"uf": "SP", "ambiente": "producao", "minutos": 4294967296, "data_atualizacao": "2024-01-01"})"),
       invalido("<doc>.prazos[0].minutos", 3)},
      {arquivo(R"({"uf": "SP", "ambiente": "producao", "minutos": 1, "data_atualizacao": "2024-02-30"})"),
       invalido("<doc>.prazos[0].data_atualizacao", 2)},
      {arquivo(R"({"uf": "SP", "ambiente": "producao", "minutos": 1, "data_atualizacao": 20240101})"),
       invalido("<doc>.prazos[0].data_atualizacao", 0)},
      {arquivo(R"({"ambiente": "producao"})"), ausente("<doc>.prazos[0].uf")},
      {arquivo(R"("SP")"), invalido("<doc>.prazos[0]", 0)},
      {R"({"version": 1, "kind": "tovra_cancelamento", "prazos": {}})", invalido("<doc>.prazos", 0)},
      {R"({"version": 1, "kind": "tovra_cancelamento"})", ausente("<doc>.prazos")},
      {R"({"version": 2, "kind": "tovra_cancelamento", "prazos": []})", versao(2)},
      {R"({"version": 1, "kind": "log", "prazos": []})", kind_diferente()},
  };
  for (const auto& c : casos) {
    cfg::type::cancelamento registro;
    if (!montar(cfg::type::cancelamento::montar, c.texto, c.f, registro)) continue;
    EXPECT_FALSE(registro.carregado_em().is_empty());
    EXPECT_EQ(registro.carregado_em().get_offset(), 0);
  }
}

TEST(configuration_cancelamento, obter_prazo_takes_the_newest_applicable_entry) {
  struct caso {
    const char* descricao;
    std::string prazos;
    const char* uf;
    ambiente amb;
    std::int64_t esperado;
  };
  const std::string sp30 = prazo("SP", "producao", 30, "2023-05-01");
  const std::string br1440 = prazo("BR", "producao", 1440, "2024-05-01");
  const std::string br_mesmo_dia = prazo("BR", "producao", 1440, "2023-05-01");
  const caso casos[] = {
      {"empty list", "", "SP", ambiente::producao, 0},
      {"newer BR wins, BR first", br1440 + ", " + sp30, "SP", ambiente::producao, 1440},
      {"newer BR wins, SP first", sp30 + ", " + br1440, "SP", ambiente::producao, 1440},
      {"equal dates: own entry, BR first", br_mesmo_dia + ", " + sp30, "SP", ambiente::producao, 30},
      {"equal dates: own entry, SP first", sp30 + ", " + br_mesmo_dia, "SP", ambiente::producao, 30},
      {"two own entries of one date: the later", sp30 + ", " + prazo("SP", "producao", 45, "2023-05-01"), "SP",
       ambiente::producao, 45},
      {"two BR entries of one date: the earlier",
       prazo("BR", "producao", 10, "2023-05-01") + ", " + prazo("BR", "producao", 20, "2023-05-01"), "SP",
       ambiente::producao, 10},
      {"a zero entry is replaced whatever the date",
       prazo("SP", "producao", 0, "2025-01-01") + ", " + prazo("BR", "producao", 60, "2020-01-01"), "SP",
       ambiente::producao, 60},
      {"other environment never applies", sp30, "SP", ambiente::homologacao, 0},
      {"other state never applies", sp30, "RJ", ambiente::producao, 0},
      {"state compared exactly", prazo("sp", "producao", 30, "2023-05-01"), "SP", ambiente::producao, 0},
      {"future date still wins", sp30 + ", " + prazo("SP", "producao", 5, "2999-01-01"), "SP", ambiente::producao, 5},
      {"older own entry after newer does not win", br1440 + ", " + sp30, "SP", ambiente::producao, 1440},
      {"full range", prazo("SP", "producao", 4294967295, "2023-05-01"), "SP", ambiente::producao, 4294967295},
  };
  for (const auto& c : casos) {
    auto r = cfg::type::cancelamento::montar(bytes(arquivo(c.prazos)));
    ASSERT_TRUE(r) << c.descricao << ": " << r.get_error().get_message();
    EXPECT_EQ(r.value().obter_prazo(c.uf, c.amb), minutes{c.esperado}) << c.descricao;
  }
}

TEST(configuration_cancelamento, deadline_in_milliseconds_does_not_overflow) {
  auto r = cfg::type::cancelamento::montar(bytes(arquivo(prazo("BR", "homologacao", 4294967295, "2023-05-01"))));
  ASSERT_TRUE(r);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(r.value().obter_prazo("SP", ambiente::homologacao));
  EXPECT_EQ(ms.count(), 4294967295LL * 60000);
}

}  // namespace
