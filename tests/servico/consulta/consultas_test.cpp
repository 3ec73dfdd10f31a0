// The read-only document queries: by filters with the configured limits, by
// key and the most recent of a series, against a fresh database each.
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <string>
#include <vector>

#include "app/configuracoes.h"
#include "servico/consulta/consulta.h"
#include "servico/standby/base_standby.h"

namespace tovra::test {
namespace {

namespace servico = tovra::app::servico;
using velk::core::v6::result::stack;
using filtros_t = servico::requisicao::consultar_documento_eletronico_filtros;
using modelo_erfb = velk::erp::v10::erfb::modelo;

std::vector<std::pair<std::string, int>> itens(const stack& s) {
  std::vector<std::pair<std::string, int>> r;
  for (const auto& i : s) r.emplace_back(i.get_category().name(), i.get_value());
  return r;
}

std::string argumento(const stack& s, const std::string& nome) {
  if (!s.failed()) return {};
  for (const auto& a : s.current().get_arguments())
    if (a.get_name() == nome) return a.get_value();
  return "(ausente)";
}

class consultas : public base_standby {
 protected:
  consultas() : base_standby("tovra_consultas") {}

  void SetUp() override {
    base_standby::SetUp();
    app::definir_consulta_filtros_max_age_data_emissao_in_months({});
    app::definir_consulta_filtros_max_interval_data_emissao_in_days({});
  }
  void TearDown() override {
    app::definir_consulta_filtros_max_age_data_emissao_in_months({});
    app::definir_consulta_filtros_max_interval_data_emissao_in_days({});
    base_standby::TearDown();
  }

  // A stored document of the test company, issued at the wall-clock
  // `emissao` of the company's offset, as a document's dhEmi is stored; the
  // key only has to be unique.
  void guardar(std::uint32_t numero, situacao sit, QDateTime emissao, std::uint32_t serie = 1,
               repository::entity::detail::modelo modelo = repository::entity::detail::modelo::nfe) {
    const QString chave = QStringLiteral("35%1").arg(
        QString::number(numero * 1000 + serie * 10 + static_cast<int>(modelo)), 42, QLatin1Char('0'));
    documento d(*e, chave, modelo, serie, numero, 123, documento::tipo_emissao::normal);
    d.set_situacao(sit);
    d.set_data_emissao(QDateTime(emissao.date(), emissao.time(), Qt::OffsetFromUTC, e->get_fuso_horario()));
    ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  }

  static QDateTime dia(int a, int m, int d, int h = 12, int min = 0, int seg = 0) {
    return QDateTime(QDate(a, m, d), QTime(h, min, seg));
  }

  // The numbers found, sorted; the stack is the caller's.
  static std::vector<std::uint32_t> filtrar(const filtros_t& f, stack& r) {
    std::vector<documento> achados;
    em_thread([&] { achados = servico::consultar_documento_eletronico_filtros(f, r); });
    std::vector<std::uint32_t> numeros;
    for (const auto& d : achados) numeros.push_back(d.get_numero());
    std::sort(numeros.begin(), numeros.end());
    return numeros;
  }

  filtros_t por_datas(QDate inicial, QDate final_, std::uint16_t situacoes = 511) const {
    filtros_t f;
    f.cnpj = cnpj;
    f.data_emissao_inicial = inicial;
    f.data_emissao_final = final_;
    f.situacoes = situacoes;
    return f;
  }
};

using lista = std::vector<std::uint32_t>;
using item_pilha = std::vector<std::pair<std::string, int>>;

TEST_F(consultas, filters_select_by_situation_number_series_model_and_date) {
  guardar(1, situacao::registrado, dia(2024, 1, 10));
  guardar(2, situacao::autorizado, dia(2024, 1, 31, 23, 59, 59));
  guardar(3, situacao::rejeitado, dia(2024, 2, 1, 0, 0, 0));
  guardar(4, situacao::standby, dia(2024, 1, 15), 0);
  guardar(10, situacao::cancelado, dia(2024, 1, 20));
  guardar(10, situacao::autorizado, dia(2024, 1, 20), 2);
  guardar(5, situacao::autorizado, dia(2024, 1, 20), 1, repository::entity::detail::modelo::nfce);

  struct caso {
    const char* nome;
    std::uint32_t inicial, final_;
    QDate di, df;
    std::uint16_t situacoes;
    velk::core::v6::optional<std::uint32_t> serie;
    modelo_erfb modelo;
    lista esperado;
  };
  const QDate nenhum;
  const caso casos[] = {
      {"todas por numeros", 0, 100, nenhum, nenhum, 511, {}, modelo_erfb::nfe, {1, 2, 3, 4, 10, 10}},
      {"513 vale so registrado", 0, 100, nenhum, nenhum, 513, {}, modelo_erfb::nfe, {1}},
      {"autorizado e cancelado", 0, 100, nenhum, nenhum, 8 | 64, {}, modelo_erfb::nfe, {2, 10, 10}},
      {"um numero so", 10, 10, nenhum, nenhum, 511, {}, modelo_erfb::nfe, {10, 10}},
      {"faixa invertida", 11, 10, nenhum, nenhum, 511, {}, modelo_erfb::nfe, {}},
      {"serie 0", 0, 100, nenhum, nenhum, 511, 0u, modelo_erfb::nfe, {4}},
      {"serie 2", 0, 100, nenhum, nenhum, 511, 2u, modelo_erfb::nfe, {10}},
      {"NFC-e", 0, 100, nenhum, nenhum, 511, {}, modelo_erfb::nfce, {5}},
      // The number range wins over the dates.
      {"numeros ignoram datas", 1, 3, QDate(2030, 1, 1), QDate(2030, 1, 2), 511, {}, modelo_erfb::nfe, {1, 2, 3}},
      {"janeiro ate 23:59:59",
       0,
       0,
       QDate(2024, 1, 1),
       QDate(2024, 1, 31),
       511,
       {},
       modelo_erfb::nfe,
       {1, 2, 4, 10, 10}},
      {"fevereiro desde 00:00:00", 0, 0, QDate(2024, 2, 1), QDate(2024, 2, 29), 511, {}, modelo_erfb::nfe, {3}},
      {"datas invertidas", 0, 0, QDate(2024, 1, 10), QDate(2024, 1, 9), 511, {}, modelo_erfb::nfe, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    filtros_t f = por_datas(c.di, c.df, c.situacoes);
    f.numero_inicial = c.inicial;
    f.numero_final = c.final_;
    f.serie = c.serie;
    f.modelo = c.modelo;
    stack r;
    EXPECT_EQ(filtrar(f, r), c.esperado);
    EXPECT_FALSE(r.failed()) << r.get_message();
  }
  const auto linhas = mensagens("tovra.servico.consultardocumentoeletronicofiltros");
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Processo concluído com sucesso"),
            static_cast<long>(std::size(casos)));
}

TEST_F(consultas, filters_refuse_bad_situations_and_missing_patterns) {
  struct caso {
    const char* nome;
    std::uint16_t situacoes;
    std::uint32_t inicial, final_;
    QDate di, df;
    item_pilha pilha;
    const char* arg;
    const char* valor;
  };
  const QDate nenhum;
  const caso casos[] = {
      {"situacoes 0", 0, 0, 10, nenhum, nenhum, {{"tovra-app-consultar", 1}}, "situacoes", "0"},
      {"situacoes 512", 512, 0, 10, nenhum, nenhum, {{"tovra-app-consultar", 1}}, "situacoes", "512"},
      {"so numero inicial", 1, 5, 0, nenhum, nenhum, {{"tovra-app-consultar", 4}}, nullptr, nullptr},
      {"so uma data", 1, 0, 0, QDate(2024, 1, 1), nenhum, {{"tovra-app-consultar", 4}}, nullptr, nullptr},
      {"data invalida", 1, 0, 0, QDate(2024, 1, 1), QDate(2024, 2, 30), {{"tovra-app-consultar", 4}}, nullptr, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    filtros_t f = por_datas(c.di, c.df, c.situacoes);
    f.numero_inicial = c.inicial;
    f.numero_final = c.final_;
    stack r;
    EXPECT_TRUE(filtrar(f, r).empty());
    EXPECT_EQ(itens(r), c.pilha);
    if (c.arg) {
      EXPECT_EQ(argumento(r, c.arg), c.valor);
    }
    const auto linhas = mensagens("tovra.servico.consultardocumentoeletronicofiltros");
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Processo concluído com sucesso"), 0);
  }
}

TEST_F(consultas, filters_apply_the_age_and_interval_limits_at_their_boundaries) {
  guardar(1, situacao::autorizado, dia(2024, 1, 15));
  guardar(2, situacao::autorizado, dia(2024, 3, 1));
  const app::servico::relogio::fixo hoje(instante(2024, 3, 10, 9, 0, 0));

  struct caso {
    const char* nome;
    app::limite meses, dias;
    QDate di, df;
    item_pilha pilha;
    std::vector<std::pair<const char*, const char*>> args;
  };
  const item_pilha ok;
  const caso casos[] = {
      {"0 meses: mes corrente passa", 0u, {}, QDate(2024, 3, 1), QDate(2024, 3, 5), ok, {}},
      {"0 meses: ultimo dia do mes anterior",
       0u,
       {},
       QDate(2024, 2, 29),
       QDate(2024, 3, 5),
       {{"tovra-app-consultar", 2}},
       {{"data", "2024-02-29"}, {"prazo_maximo", "0"}}},
      {"1 mes: primeiro dia do mes anterior", 1u, {}, QDate(2024, 2, 1), QDate(2024, 3, 5), ok, {}},
      {"1 mes: janeiro",
       1u,
       {},
       QDate(2024, 1, 31),
       QDate(2024, 3, 5),
       {{"tovra-app-consultar", 2}},
       {{"prazo_maximo", "1"}}},
      {"futuro passa", 0u, {}, QDate(2030, 1, 1), QDate(2030, 1, 2), ok, {}},
      {"30 dias: 1 a 30", {}, 30u, QDate(2024, 1, 1), QDate(2024, 1, 30), ok, {}},
      {"30 dias: 1 a 31",
       {},
       30u,
       QDate(2024, 1, 1),
       QDate(2024, 1, 31),
       {{"tovra-app-consultar", 3}},
       {{"data_inicial", "2024-01-01"}, {"data_final", "2024-01-31"}}},
      {"30 dias: invertidas passam", {}, 30u, QDate(2024, 1, 10), QDate(2024, 1, 9), ok, {}},
      {"sem limites", {}, {}, QDate(2000, 1, 1), QDate(2024, 12, 31), ok, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::definir_consulta_filtros_max_age_data_emissao_in_months(c.meses);
    app::definir_consulta_filtros_max_interval_data_emissao_in_days(c.dias);
    stack r;
    filtrar(por_datas(c.di, c.df), r);
    EXPECT_EQ(itens(r), c.pilha);
    for (const auto& [nome, valor] : c.args) EXPECT_EQ(argumento(r, nome), valor) << nome;
  }
  // A number search is never limited.
  app::definir_consulta_filtros_max_age_data_emissao_in_months(0u);
  app::definir_consulta_filtros_max_interval_data_emissao_in_days(1u);
  filtros_t f = por_datas(QDate(2000, 1, 1), QDate(2024, 1, 1));
  f.numero_final = 100;
  stack r;
  EXPECT_EQ(filtrar(f, r), (lista{1, 2}));
  EXPECT_FALSE(r.failed());
}

// The month of the age limit is the company's: near a month's turn its
// calendar and UTC's name different months.
TEST_F(consultas, the_age_limit_counts_the_companys_month) {
  guardar(1, situacao::autorizado, dia(2024, 2, 29));
  app::definir_consulta_filtros_max_age_data_emissao_in_months(0u);
  struct caso {
    const char* nome;
    app::servico::relogio::instante agora;
    std::int32_t fuso;
    item_pilha pilha;
  };
  const item_pilha ok;
  const caso casos[] = {
      // 1 March 01:30 UTC is still February at -03:00.
      {"-03:00 ainda em fevereiro", instante(2024, 3, 1, 1, 30, 0), -10800, ok},
      {"-03:00 ja em marco", instante(2024, 3, 1, 3, 0, 0), -10800, {{"tovra-app-consultar", 2}}},
      // 29 February 20:00 UTC is already March at +09:00.
      {"+09:00 ja em marco", instante(2024, 2, 29, 20, 0, 0), 9 * 3600, {{"tovra-app-consultar", 2}}},
      {"+09:00 ainda em fevereiro", instante(2024, 2, 29, 14, 59, 59), 9 * 3600, ok},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    e->set_fuso_horario(c.fuso);
    ASSERT_TRUE(e->salvar(db, s)) << s.get_message();
    const app::servico::relogio::fixo agora(c.agora);
    stack r;
    const auto achados = filtrar(por_datas(QDate(2024, 2, 29), QDate(2024, 3, 1)), r);
    EXPECT_EQ(itens(r), c.pilha);
    EXPECT_EQ(achados, c.pilha.empty() ? lista{1} : lista{});
  }
}

TEST_F(consultas, an_unregistered_company_gets_an_empty_list_and_a_clean_stack) {
  filtros_t f = por_datas({}, {});
  f.cnpj = velk::erp::v10::cnpj::from_string("11444777000161").value();
  f.numero_final = 10;
  f.situacoes = 1;
  stack r;
  EXPECT_TRUE(filtrar(f, r).empty());
  EXPECT_FALSE(r.failed());
  const auto linhas = mensagens("tovra.servico.consultardocumentoeletronicofiltros");
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Falha ao carregar empresa. CNPJ: 11444777000161"), linhas.end());
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Processo concluído com sucesso"), 0);
}

TEST_F(consultas, by_key_serves_the_cnpj_root_and_refuses_another) {
  const documento guardado = documento_salvo(7, situacao::autorizado);
  struct caso {
    const char* nome;
    const char* cnpj;
    int n;
    bool achado;
    item_pilha pilha;
  };
  const caso casos[] = {
      {"mesmo CNPJ", "11222333000181", 7, true, {}},
      // Another branch of the same root; the company itself is never loaded.
      {"outra filial", "11222333000262", 7, true, {}},
      {"nao guardado", "11222333000181", 8, false, {}},
      {"outra raiz", "11444777000161", 7, false, {{"tovra-app-servico-geral", 20}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    servico::requisicao::consultar_documento_eletronico q{velk::erp::v10::cnpj::from_string(c.cnpj).value(),
                                                          chave_valida(c.n)};
    stack r;
    velk::core::v6::optional<documento> achado;
    em_thread([&] { achado = servico::consultar_documento_eletronico(q, r); });
    EXPECT_EQ(itens(r), c.pilha);
    ASSERT_EQ(achado.has_value(), c.achado);
    if (achado) {
      EXPECT_EQ(achado->get_chave(), guardado.get_chave());
    }
    const auto linhas = mensagens("tovra.servico.consultardocumentoeletronico");
    EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Consulta de documento eletrônico realizada com sucesso"),
              c.pilha.empty() ? 1 : 0);
  }
}

TEST_F(consultas, the_most_recent_is_the_highest_number_of_its_model_and_series) {
  for (std::uint32_t n = 1; n <= 10; ++n)
    guardar(n, n == 10 ? situacao::rejeitado : situacao::autorizado, dia(2024, 1, static_cast<int>(n)));
  for (std::uint32_t n = 1; n <= 3; ++n) guardar(n, situacao::autorizado, dia(2024, 2, 1), 2);
  guardar(20, situacao::pendente, dia(2023, 1, 1), 1, repository::entity::detail::modelo::nfce);

  struct caso {
    const char* nome;
    const char* cnpj;
    std::int32_t modelo;
    std::uint32_t serie;
    velk::core::v6::optional<std::uint32_t> numero;
    item_pilha pilha;
  };
  const caso casos[] = {
      {"serie 1 rejeitado", "11222333000181", 0, 1, 10u, {}},
      {"serie 2", "11222333000181", 0, 2, 3u, {}},
      {"NFC-e pendente", "11222333000181", 1, 1, 20u, {}},
      {"serie vazia", "11222333000181", 0, 9, {}, {}},
      {"empresa nao cadastrada", "11444777000161", 0, 1, {}, {{"tovra-app-servico-geral", 1}}},
      {"modelo desconhecido", "11222333000181", 7, 1, {}, {{"tovra-app-servico-geral", 12}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    servico::requisicao::consultar_ultimo_documento_eletronico q{velk::erp::v10::cnpj::from_string(c.cnpj).value(),
                                                                 c.modelo, c.serie};
    stack r;
    velk::core::v6::optional<documento> achado;
    em_thread([&] { achado = servico::consultar_ultimo_documento_eletronico(q, r); });
    EXPECT_EQ(itens(r), c.pilha);
    ASSERT_EQ(achado.has_value(), c.numero.has_value());
    if (achado) {
      EXPECT_EQ(achado->get_numero(), *c.numero);
    }
  }
}

}  // namespace
}  // namespace tovra::test
