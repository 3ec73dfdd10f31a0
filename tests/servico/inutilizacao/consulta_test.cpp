#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/util/data_hora.h"
#include "comum.h"
#include "db/connections.h"
#include "mundo.h"
#include "repository/entity/empresa.h"
#include "repository/entity/grupo.h"
#include "repository/entity/inutilizacao.h"
#include "servico/inutilizacao/inutilizacao.h"

namespace tovra::test::cancelamento {
namespace {

namespace entity = repository::entity;
using velk::core::v6::result::stack;
using velk::erp::v10::erfb::modelo;
using filtros = app::servico::requisicao::consultar_numeracao_inutilizada_filtros;

// "yyyy-MM-dd HH:mm:ss" read as date and time of day, in no zone.
std::pair<QDate, QTime> campos(const char* texto) {
  const QString t = QString::fromUtf8(texto);
  return {QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")),
          QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss"))};
}

// A bound as a client gives it without an offset: the company's wall-clock.
velk::core::v6::datetime em(const char* texto) {
  const auto [dia, hora] = campos(texto);
  return tovra::util::parede_sem_fuso(dia, hora);
}

// A bound given at an offset: that instant.
velk::core::v6::datetime em(const char* texto, std::int32_t fuso) {
  const auto [dia, hora] = campos(texto);
  return tovra::util::converter_de_qdatetime(QDateTime(dia, hora, Qt::OffsetFromUTC, fuso));
}

// A company of its own (at the world's offset, four hours behind UTC) with
// four stored ranges stamped by the database in UTC at known moments.
class consulta_inutilizacao_test : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& m = mundo::obter();
    stack s;
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_principal(erro);
    ASSERT_FALSE(erro.hasError());
    entity::grupo g(3, QStringLiteral("consultas"));
    ASSERT_TRUE(g.salvar(db, s)) << descrever(s);
    entity::empresa nova(g, cnpj());
    nova.set_uf(QStringLiteral("SP"));
    nova.set_fuso_horario(mundo::fuso);
    ASSERT_TRUE(nova.salvar(db, s)) << descrever(s);
    const auto e = entity::empresa::obter_por_cnpj(db, cnpj(), s).value();
    struct faixa {
      entity::detail::modelo mod;
      std::uint32_t serie, inicial, final_;
      const char* data;
    };
    const faixa faixas[] = {
        {entity::detail::modelo::nfe, 1, 1, 10, "2024-01-10 08:00:00"},
        {entity::detail::modelo::nfe, 1, 20, 30, "2024-02-10 12:00:00"},
        {entity::detail::modelo::nfce, 1, 1, 10, "2024-03-10 00:00:00"},
        {entity::detail::modelo::nfe, 2, 5, 15, "2024-04-10 23:59:59"},
    };
    for (const auto& f : faixas) {
      entity::inutilizacao i(e, 24, f.mod, f.serie, f.inicial, f.final_);
      ASSERT_TRUE(i.salvar(db, s)) << descrever(s);
      m.executar("UPDATE inutilizacao SET data_emissao = '" + std::string(f.data) +
                 "' WHERE id = " + std::to_string(i.get_id()));
    }
  }

  static velk::erp::v10::cnpj cnpj() { return velk::erp::v10::cnpj::from_string("11222333000343").value(); }

  static std::vector<std::string> faixas(const std::vector<entity::inutilizacao>& lista) {
    std::vector<std::string> r;
    for (const auto& i : lista)
      r.push_back(std::to_string(entity::detail::to_value(i.get_modelo())) + "/" + std::to_string(i.get_serie()) + "/" +
                  std::to_string(i.get_numero_nota_inicial()) + "-" + std::to_string(i.get_numero_nota_final()));
    std::sort(r.begin(), r.end());
    return r;
  }
};

TEST_F(consulta_inutilizacao_test, filtros) {
  using v = std::vector<std::string>;
  const v todas{"55/1/1-10", "55/1/20-30", "55/2/5-15", "65/1/1-10"};
  struct caso {
    const char* nome;
    filtros f;
    v esperado;
  };
  const caso casos[] = {
      {"so o cnpj", {cnpj()}, todas},
      {"so a data inicial", {cnpj(), em("2024-03-01 00:00:00")}, todas},
      {"so a data final", {cnpj(), {}, em("2024-01-01 00:00:00")}, todas},
      // Stamped 2024-02-10 12:00:00 and 2024-03-10 00:00:00 UTC: 08:00:00
      // and 20:00:00 of the day before on the company's clock.
      {"datas iguais aos limites, ao segundo",
       {cnpj(), em("2024-02-10 08:00:00"), em("2024-03-09 20:00:00")},
       {"55/1/20-30", "65/1/1-10"}},
      {"um segundo depois do limite", {cnpj(), em("2024-02-10 08:00:01"), em("2024-03-09 19:59:59")}, {}},
      {"o dia da empresa, nao o de UTC", {cnpj(), em("2024-03-10 00:00:00"), em("2024-03-10 23:59:59")}, {}},
      {"limites com fuso sao instantes",
       {cnpj(), em("2024-02-10 12:00:00", 0), em("2024-03-10 09:00:00", 9 * 3600)},
       {"55/1/20-30", "65/1/1-10"}},
      {"modelo", {cnpj(), {}, {}, modelo::nfce}, {"65/1/1-10"}},
      {"serie", {cnpj(), {}, {}, {}, 2u}, {"55/2/5-15"}},
      {"faixa igual aos limites", {cnpj(), {}, {}, {}, {}, 1u, 10u}, {"55/1/1-10", "65/1/1-10"}},
      {"so faixas inteiras", {cnpj(), {}, {}, {}, {}, 1u, 29u}, {"55/1/1-10", "55/2/5-15", "65/1/1-10"}},
      {"so o numero inicial", {cnpj(), {}, {}, {}, {}, 25u, {}}, todas},
      {"so o numero final", {cnpj(), {}, {}, {}, {}, {}, 2u}, todas},
      {"tudo junto",
       {cnpj(), em("2024-01-01 00:00:00"), em("2024-12-31 23:59:59"), modelo::nfe, 1u, 1u, 30u},
       {"55/1/1-10", "55/1/20-30"}},
      {"nada confere", {cnpj(), {}, {}, {}, 9u}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    stack s;
    const auto lista = app::servico::consultar_numeracao_inutilizada_filtros(c.f, s);
    EXPECT_FALSE(s.failed()) << descrever(s);
    EXPECT_EQ(faixas(lista), c.esperado);
  }
}

// Each range's date is the database's UTC stamp read at the company's
// offset, whatever the host's zone.
TEST_F(consulta_inutilizacao_test, datas_no_relogio_da_empresa) {
  stack s;
  const auto lista = app::servico::consultar_numeracao_inutilizada_filtros({cnpj()}, s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  std::vector<std::string> datas;
  for (const auto& i : lista) {
    EXPECT_EQ(i.get_data_emissao().offsetFromUtc(), mundo::fuso);
    datas.push_back(i.get_data_emissao().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString());
  }
  std::sort(datas.begin(), datas.end());
  EXPECT_EQ(datas, (std::vector<std::string>{"2024-01-10 04:00:00", "2024-02-10 08:00:00", "2024-03-09 20:00:00",
                                             "2024-04-10 19:59:59"}));
}

TEST_F(consulta_inutilizacao_test, empresa_nao_cadastrada) {
  stack s;
  const auto lista = app::servico::consultar_numeracao_inutilizada_filtros(
      {velk::erp::v10::cnpj::from_string("00000000000191").value()}, s);
  EXPECT_TRUE(lista.empty());
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{servico_geral, 1}}));
}

}  // namespace
}  // namespace tovra::test::cancelamento
