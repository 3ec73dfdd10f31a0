// The voided-range query over kanten, with the ranges stored as the voiding
// leaves them.
#include <algorithm>

#include "apoio.h"

namespace tovra::test::kanten::consulta {
namespace {

namespace req = nk::request;
namespace res = nk::response;

void guardar_faixa(std::uint32_t modelo, std::uint32_t serie, std::uint32_t inicial, std::uint32_t final_,
                   const char* quando) {
  auto& m = mundo::obter().servicos();
  m.executar(
      "INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final, data_emissao) "
      "VALUES (24, " +
      std::to_string(modelo) + ", " + std::to_string(serie) + ", " + std::to_string(m.empresa().get_id()) + ", " +
      std::to_string(inicial) + ", " + std::to_string(final_) + ", '" + quando + "')");
}

req::consultar_numeracao_inutilizada_filtros sem_filtros(const char* empresa = cnpj_empresa) {
  req::consultar_numeracao_inutilizada_filtros r;
  r.cnpj = cnpj(empresa);
  return r;
}

std::vector<nk::data::inutilizacao> recebidas(const std::optional<resposta>& r) {
  const auto* dados = como<res::consultar_numeracao_inutilizada_filtros_dados>(r);
  EXPECT_NE(dados, nullptr);
  if (!dados) return {};
  auto lista = dados->inutilizacao;
  std::sort(lista.begin(), lista.end(),
            [](const auto& a, const auto& b) { return a.numero_inicial < b.numero_inicial; });
  return lista;
}

nk::data::inutilizacao faixa(std::uint32_t inicial, std::uint32_t final_, std::uint8_t modelo, std::uint16_t serie,
                             QDateTime quando) {
  return {inicial, final_, modelo, serie, std::move(quando)};
}

TEST(inutilizadas_kanten, voided_ranges_by_filters) {
  guardar_faixa(55, 1, 10, 20, "2024-03-04 05:06:07");
  guardar_faixa(65, 2, 30, 30, "2024-03-05 10:00:00");
  // A series beyond what the record carries.
  guardar_faixa(55, 70000, 40, 45, "2024-04-01 00:00:00");

  // The database stamps a range's date in UTC; the record carries it as the
  // company's wall-clock, four hours behind (the wire has no zone; the
  // client's reader marks it Qt::UTC).
  const QDateTime dia4(QDate(2024, 3, 4), QTime(1, 6, 7), Qt::UTC);
  const QDateTime dia5(QDate(2024, 3, 5), QTime(6, 0, 0), Qt::UTC);
  const QDateTime abril(QDate(2024, 3, 31), QTime(20, 0, 0), Qt::UTC);
  const auto todas =
      std::vector{faixa(10, 20, 55, 1, dia4), faixa(30, 30, 65, 2, dia5), faixa(40, 45, 55, 65535, abril)};

  struct caso {
    const char* nome;
    req::consultar_numeracao_inutilizada_filtros pedido;
    std::vector<nk::data::inutilizacao> esperadas;
  };
  std::vector<caso> casos;
  casos.push_back({"so o CNPJ", sem_filtros(), todas});
  auto nfe = sem_filtros();
  nfe.modelo = std::uint8_t{0};
  casos.push_back({"modelo 0", nfe, {todas[0], todas[2]}});
  auto nfce = sem_filtros();
  nfce.modelo = std::uint8_t{1};
  casos.push_back({"modelo 1", nfce, {todas[1]}});
  auto serie = sem_filtros();
  serie.serie = 2u;
  casos.push_back({"serie 2", serie, {todas[1]}});
  auto numeros = sem_filtros();
  numeros.numeracao_inicio = 10u;
  numeros.numeracao_final = 30u;
  casos.push_back({"numeros 10 a 30", numeros, {todas[0], todas[1]}});
  // One end of a range is no filter.
  auto so_final = sem_filtros();
  so_final.numeracao_final = 15u;
  casos.push_back({"so numeracao final", so_final, todas});
  auto datas = sem_filtros();
  datas.data_inicio = QDateTime(QDate(2024, 3, 4), QTime(0, 0, 0), Qt::UTC);
  datas.data_final = QDateTime(QDate(2024, 3, 4), QTime(23, 59, 59), Qt::UTC);
  casos.push_back({"um dia", datas, {todas[0]}});
  // Bounds are the company's wall-clock too: its 31 March holds the range
  // stamped on 1 April at 00:00 UTC.
  auto dia31 = sem_filtros();
  dia31.data_inicio = QDateTime(QDate(2024, 3, 31), QTime(0, 0, 0), Qt::UTC);
  dia31.data_final = QDateTime(QDate(2024, 3, 31), QTime(20, 0, 0), Qt::UTC);
  casos.push_back({"o dia 31 da empresa", dia31, {todas[2]}});
  auto um_segundo_antes = dia31;
  um_segundo_antes.data_final = QDateTime(QDate(2024, 3, 31), QTime(19, 59, 59), Qt::UTC);
  casos.push_back({"um segundo antes", um_segundo_antes, {}});
  auto so_inicio = sem_filtros();
  so_inicio.data_inicio = QDateTime(QDate(2030, 1, 1), QTime(0, 0, 0), Qt::UTC);
  casos.push_back({"so data inicial", so_inicio, todas});
  auto invertida = sem_filtros();
  invertida.numeracao_inicio = 30u;
  invertida.numeracao_final = 10u;
  casos.push_back({"faixa invertida", invertida, {}});

  for (const auto versao : versoes()) {
    auto cliente = mundo::obter().conectar(versao);
    for (const auto& c : casos) {
      SCOPED_TRACE(std::to_string(versao) + " " + c.nome);
      const auto r = trocar(cliente, c.pedido, versao);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->tipo, 81);
      EXPECT_EQ(recebidas(r), c.esperadas);
    }
  }
  // The record's bytes: numbers, model code, series, date and time.
  auto cliente = mundo::obter().conectar(34);
  const auto r = trocar(cliente, serie, 34);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->corpo, kanten_client::u32(1) + kanten_client::u32(30) + kanten_client::u32(30) + "\x41" +
                          kanten_client::u16(2) + "\x05\x03" + kanten_client::u16(2024) +
                          std::string("\x06\x00\x00", 3));
}

TEST(inutilizadas_kanten, failures_and_an_unreadable_row) {
  const std::string nao_cadastrada = "A empresa não está cadastrada no servidor";
  for (const auto versao : versoes()) {
    SCOPED_TRACE(versao);
    // Status 2 with the stack's message, or the list with the first item's text.
    esperar_falha(pedir(sem_filtros(cnpj_estranho), versao), versao, {80, 3, nao_cadastrada}, nao_cadastrada,
                  {nao_cadastrada});
  }
  // A stored model outside the table fails the listing; the server goes on.
  guardar_faixa(55, 1, 10, 20, "2024-03-04 05:06:07");
  guardar_faixa(99, 1, 50, 60, "2024-03-04 05:06:07");
  for (const auto versao : {std::uint16_t{20}, std::uint16_t{34}}) {
    SCOPED_TRACE(versao);
    auto cliente = mundo::obter().conectar(versao);
    const std::string conversao = "Erro ao converter valor";
    esperar_falha(trocar(cliente, sem_filtros(), versao), versao, {80, 3, conversao}, conversao, {conversao});
    auto so_nfe = sem_filtros();
    so_nfe.modelo = std::uint8_t{0};
    EXPECT_EQ(recebidas(trocar(cliente, so_nfe, versao)).size(), 1u);
  }
}

}  // namespace
}  // namespace tovra::test::kanten::consulta
