#include "servico/standby/standby_empresa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/configuracoes.h"
#include "app/status/geral_result_category.h"
#include "base_standby.h"

namespace tovra::app {
namespace {

using servico::relogio;
using std::chrono::milliseconds;
using std::chrono::seconds;
using velk::core::v6::result::stack;

class StandbyEmpresa : public test::base_standby {
 protected:
  StandbyEmpresa() : base_standby("tovra_sbe") {}

  void SetUp() override {
    base_standby::SetUp();
    definir_duracao_standby(15);
    // The registry outlives each test; the company's counters start at 0.
    for (servico_receita sv : servicos_receita) standby_empresa::sentinela(registro, *e, sv).confirmar_sucesso();
  }

  QDateTime data(const char* coluna, servico_receita sv) {
    return consulta(db, QStringLiteral("SELECT %1 FROM standby WHERE idempresa = %2 AND servico = %3")
                            .arg(QLatin1String(coluna))
                            .arg(e->get_id())
                            .arg(codigo_servico_receita(sv)))
        .toDateTime();
  }
  qint64 duracao_gravada(servico_receita sv) { return data("data_inicio", sv).msecsTo(data("data_fim", sv)); }
  int linhas() { return consulta(db, QStringLiteral("SELECT COUNT(*) FROM standby")).toInt(); }

  bool em_standby(servico_receita sv) {
    bool r = false;
    em_thread([&] { r = registro.em_standby(*e, sv); });
    return r;
  }
  void sem_confirmar(int vezes, servico_receita sv = servico_receita::inutilizacao) {
    em_thread([&] {
      for (int i = 0; i < vezes; ++i) standby_empresa::sentinela guarda(registro, *e, sv);
    });
  }

  standby_empresa& registro = standby_empresa::instancia();
};

// Both ends belong to the interval; the clock is the service layer's.
TEST_F(StandbyEmpresa, IntervalIncludesBothEnds) {
  const auto inicio = instante(2026, 5, 4, 10, 0, 0);
  relogio::fixo relogio_teste(inicio);
  em_thread([&] {
    stack st;
    registro.habilitar(*e, servico_receita::autorizacao, 900'000, standby_empresa::origem::receita, st);
    ASSERT_FALSE(st.failed()) << st.get_message();
  });
  EXPECT_EQ(data("data_inicio", servico_receita::autorizacao).toMSecsSinceEpoch(),
            std::chrono::duration_cast<milliseconds>(inicio.time_since_epoch()).count());
  EXPECT_EQ(duracao_gravada(servico_receita::autorizacao), 900'000);

  struct caso {
    relogio::instante agora;
    bool esperado;
  };
  const caso casos[] = {
      {inicio - seconds(1), false},
      {inicio, true},
      {inicio + seconds(450), true},
      {inicio + seconds(900), true},
      {inicio + milliseconds(900'001), false},
      {inicio + seconds(901), false},
  };
  for (const caso& c : casos) {
    relogio_teste.definir(c.agora);
    EXPECT_EQ(em_standby(servico_receita::autorizacao), c.esperado)
        << std::chrono::duration_cast<milliseconds>(c.agora - inicio).count();
  }
  EXPECT_FALSE(em_standby(servico_receita::status));
}

TEST_F(StandbyEmpresa, AnIncompleteIntervalIsNoStandby) {
  relogio::fixo relogio_teste(instante(2026, 5, 4, 10, 0, 0));
  for (const char* sql : {"INSERT INTO standby (idempresa, servico, data_inicio, data_fim) VALUES (%1, 1, NULL, "
                          "'2030-01-01 00:00:00')",
                          "INSERT INTO standby (idempresa, servico, data_inicio, data_fim) VALUES (%1, 2, "
                          "'2020-01-01 00:00:00', NULL)"}) {
    consulta(db, QString::fromUtf8(sql).arg(e->get_id()));
  }
  EXPECT_FALSE(em_standby(servico_receita::autorizacao));
  EXPECT_FALSE(em_standby(servico_receita::consulta_cadastro));
}

TEST_F(StandbyEmpresa, GuardSwitchesOnAtTheFifthUnconfirmedExchange) {
  const auto inicio = instante(2026, 5, 4, 10, 0, 0);
  relogio::fixo relogio_teste(inicio);
  sem_confirmar(4);
  EXPECT_EQ(linhas(), 0);
  EXPECT_EQ(registro.falhas_sucessivas(e->get_cnpj(), servico_receita::inutilizacao), 4u);
  sem_confirmar(1);
  EXPECT_TRUE(em_standby(servico_receita::inutilizacao));
  EXPECT_FALSE(em_standby(servico_receita::autorizacao));
  EXPECT_EQ(duracao_gravada(servico_receita::inutilizacao), 900'000);
  const auto registros = velk::log::v6::capturing::get_records();
  ASSERT_EQ(registros.size(), 1u);
  EXPECT_EQ(registros[0].message,
            "Habilitando standby para inutilizacao da empresa 11222333000181 por 15 minutos "
            "devido à quantidade de falhas sucessivas");
  EXPECT_EQ(registros[0].fields,
            (std::vector<velk::log::v6::field>{
                {"cnpj", "11222333000181"}, {"duracao_standby", "15"}, {"servico_receita", "inutilizacao"}}));

  // Once it has run out, the next unconfirmed exchange switches it on again.
  relogio_teste.definir(inicio + seconds(901));
  EXPECT_FALSE(em_standby(servico_receita::inutilizacao));
  sem_confirmar(1);
  EXPECT_TRUE(em_standby(servico_receita::inutilizacao));
  EXPECT_EQ(data("data_inicio", servico_receita::inutilizacao).toMSecsSinceEpoch(),
            std::chrono::duration_cast<milliseconds>((inicio + seconds(901)).time_since_epoch()).count());
  EXPECT_EQ(linhas(), 1);
}

TEST_F(StandbyEmpresa, AConfirmedExchangeRestartsTheCount) {
  sem_confirmar(4, servico_receita::recepcao_evento);
  em_thread([&] { standby_empresa::sentinela(registro, *e, servico_receita::recepcao_evento).confirmar_sucesso(); });
  sem_confirmar(1, servico_receita::recepcao_evento);
  EXPECT_EQ(registro.falhas_sucessivas(e->get_cnpj(), servico_receita::recepcao_evento), 1u);
  EXPECT_EQ(linhas(), 0);

  // Confirming a pair never counted creates no counter; a second call does nothing.
  const auto outra = velk::erp::v10::cnpj::from_string("11444777000161").value();
  repository::entity::empresa desconhecida(repository::entity::grupo(1, QStringLiteral("g")), outra);
  standby_empresa::sentinela guarda(registro, desconhecida, servico_receita::status);
  guarda.confirmar_sucesso();
  guarda.confirmar_sucesso();
  EXPECT_FALSE(registro.falhas_sucessivas(outra, servico_receita::status).has_value());
}

// Each enable in turn on one company and service: a standby that ends later
// replaces the stored one, one that ends sooner leaves it (a 10-minute one
// after an indefinite one included), and one that has run out is replaced.
// Long ones end at the last storable moment.
TEST_F(StandbyEmpresa, EnablingKeepsTheLongerStandbyAndLongOnesEndAtTheLastStorableMoment) {
  const auto t0 = instante(2026, 5, 4, 10, 0, 0);
  relogio::fixo relogio_teste(t0);
  const QDateTime ultimo(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
  auto em = [&](std::chrono::seconds depois) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<milliseconds>((t0 + depois).time_since_epoch()).count(), Qt::UTC);
  };
  struct caso {
    std::chrono::seconds agora;  // after t0
    std::int64_t duracao_ms;
    QDateTime inicio, fim;  // stored afterwards
  };
  const auto indeterminada = standby_empresa::duracao_indeterminada_ms;
  const caso casos[] = {
      {seconds(0), 600'000, em(seconds(0)), em(seconds(600))},
      {seconds(60), 900'000, em(seconds(60)), em(seconds(960))},      // ends later: replaces
      {seconds(120), 300'000, em(seconds(60)), em(seconds(960))},     // ends sooner: stays
      {seconds(1200), 60'000, em(seconds(1200)), em(seconds(1260))},  // the stored one ran out
      {seconds(1200), indeterminada, em(seconds(1200)), em(seconds(1200)).addMSecs(indeterminada)},
      {seconds(1260), 600'000, em(seconds(1200)), em(seconds(1200)).addMSecs(indeterminada)},
      {seconds(1260), 4'294'967'295LL * 60'000, em(seconds(1260)), ultimo},
      {seconds(1320), std::numeric_limits<std::int64_t>::max(), em(seconds(1260)), ultimo},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.agora.count()) + " s, " + std::to_string(c.duracao_ms) + " ms");
    relogio_teste.definir(t0 + c.agora);
    em_thread([&] {
      stack st;
      registro.habilitar(*e, servico_receita::autorizacao, c.duracao_ms, standby_empresa::origem::receita, st);
      EXPECT_FALSE(st.failed()) << st.get_message();
    });
    EXPECT_EQ(data("data_inicio", servico_receita::autorizacao).toString(Qt::ISODate), c.inicio.toString(Qt::ISODate));
    EXPECT_EQ(data("data_fim", servico_receita::autorizacao).toString(Qt::ISODate), c.fim.toString(Qt::ISODate));
    EXPECT_TRUE(em_standby(servico_receita::autorizacao));
  }
  EXPECT_EQ(linhas(), 1);
}

// An enable while another one has inserted the company's row and not yet
// committed (two enables at once): it waits for that row, succeeds, and the
// standby that ends later is the one stored, whichever of the two it is.
TEST_F(StandbyEmpresa, TwoEnablesAtOnceBothSucceedAndTheLongerStays) {
  const auto t0 = instante(2026, 5, 4, 10, 0, 0);
  relogio::fixo relogio_teste(t0);
  const QDateTime inicio = relogio::agora_qdatetime();
  struct caso {
    servico_receita servico;
    std::int64_t outra_ms;  // the uncommitted one
    std::int64_t esta_ms;
  };
  const caso casos[] = {
      {servico_receita::autorizacao, standby_empresa::duracao_indeterminada_ms, 600'000},
      {servico_receita::status, 600'000, standby_empresa::duracao_indeterminada_ms},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(nome_servico_receita(c.servico));
    auto outra = principal.connect();
    test::execute(outra.get(), "START TRANSACTION");
    test::execute(outra.get(),
                  "INSERT INTO standby (idempresa, servico, origem, data_inicio, data_fim) VALUES (" +
                      std::to_string(e->get_id()) + ", " + std::to_string(codigo_servico_receita(c.servico)) +
                      ", 3, '" + inicio.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "', '" +
                      inicio.addMSecs(c.outra_ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "')");
    stack st;
    std::thread habilitacao(
        [&] { registro.habilitar(*e, c.servico, c.esta_ms, standby_empresa::origem::receita, st); });
    auto espera = principal.connect();
    for (int i = 0; i < 2000 && !test::statement_running(espera.get(), "INSERT INTO standby"); ++i)
      std::this_thread::sleep_for(milliseconds(5));
    test::execute(outra.get(), "COMMIT");
    habilitacao.join();
    EXPECT_FALSE(st.failed()) << st.get_message();
    EXPECT_EQ(duracao_gravada(c.servico), std::max(c.outra_ms, c.esta_ms));
  }
  EXPECT_EQ(linhas(), 2);
}

// Steps in turn on one company: the operator's standby replaces whatever
// is stored, longer or shorter; one the server starts never shortens a
// longer one, whoever set it; closing one origin's standby leaves the others.
TEST_F(StandbyEmpresa, TheOperatorsStandbyReplacesTheServersNeverShortensAndOneOriginCloses) {
  using origem = standby_empresa::origem;
  const auto t0 = instante(2026, 5, 4, 10, 0, 0);
  relogio::fixo relogio_teste(t0);
  const auto autorizacao = servico_receita::autorizacao;
  struct caso {
    const char* passo;
    std::chrono::seconds agora;  // after t0
    std::function<void(stack&)> fazer;
    servico_receita servico;
    std::chrono::seconds ate;  // in standby up to t0 + ate, out a second later; 0: out now
  };
  const caso casos[] = {
      {"a 301", seconds(0),
       [&](stack& st) {
         registro.habilitar(*e, autorizacao, standby_empresa::duracao_indeterminada_ms, origem::receita, st);
       },
       autorizacao, seconds(0)},
      {"the operator's minute", seconds(10), [&](stack& st) { registro.definir(*e, autorizacao, 60'000, st); },
       autorizacao, seconds(70)},
      {"a 108 after it ran out", seconds(80),
       [&](stack& st) { registro.habilitar(*e, autorizacao, 600'000, origem::receita, st); }, autorizacao,
       seconds(680)},
      {"the operator's 15 minutes", seconds(100), [&](stack& st) { registro.definir(*e, autorizacao, 900'000, st); },
       autorizacao, seconds(1000)},
      {"a shorter one of the guard", seconds(200),
       [&](stack& st) { registro.habilitar(*e, autorizacao, 60'000, origem::falhas, st); }, autorizacao, seconds(1000)},
      {"the operator's shorter one", seconds(300), [&](stack& st) { registro.definir(*e, autorizacao, 60'000, st); },
       autorizacao, seconds(360)},
      {"a certificate's", seconds(400), [&](stack&) { habilitar_standby_servicos_receita(*e); },
       servico_receita::status, seconds(0)},
      {"a 108 beside it", seconds(410),
       [&](stack& st) { registro.habilitar(*e, autorizacao, 600'000, origem::receita, st); }, autorizacao, seconds(0)},
      {"the certificate's closed", seconds(420), [&](stack& st) { registro.encerrar(*e, origem::certificado, st); },
       autorizacao, seconds(1010)},
      {"the certificate's closed, another service", seconds(420), [&](stack&) {}, servico_receita::status,
       seconds(420)},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(c.passo);
    relogio_teste.definir(t0 + c.agora);
    em_thread([&] {
      stack st;
      c.fazer(st);
      EXPECT_FALSE(st.failed()) << st.get_message();
    });
    if (c.ate == seconds(0)) {
      // Indefinite: still on a hundred years later, less a day.
      EXPECT_TRUE(em_standby(c.servico));
      relogio_teste.definir(t0 + c.agora + std::chrono::hours(24 * 36500));
      EXPECT_TRUE(em_standby(c.servico));
    } else {
      relogio_teste.definir(t0 + c.ate);
      EXPECT_TRUE(em_standby(c.servico));
      relogio_teste.definir(t0 + c.ate + seconds(1));
      EXPECT_FALSE(em_standby(c.servico));
    }
  }
}

TEST_F(StandbyEmpresa, DisablingClosesTheIntervalAtNow) {
  const auto inicio = instante(2026, 5, 4, 10, 0, 0);
  relogio::fixo relogio_teste(inicio);
  em_thread([&] {
    stack st;
    registro.desabilitar(*e, servico_receita::autorizacao, st);
    EXPECT_FALSE(st.failed());
  });
  EXPECT_EQ(linhas(), 0);
  em_thread([&] {
    stack st;
    registro.habilitar(*e, servico_receita::autorizacao, 900'000, standby_empresa::origem::receita, st);
    relogio_teste.avancar(seconds(60));
    registro.desabilitar(*e, servico_receita::autorizacao, st);
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  EXPECT_EQ(data("data_inicio", servico_receita::autorizacao), data("data_fim", servico_receita::autorizacao));
  EXPECT_TRUE(em_standby(servico_receita::autorizacao));  // the closing second itself still belongs
  relogio_teste.avancar(seconds(1));
  EXPECT_FALSE(em_standby(servico_receita::autorizacao));
}

TEST_F(StandbyEmpresa, EveryServiceForAnIndefiniteTimeEvenWhenOneFails) {
  consulta(db, QStringLiteral("CREATE TRIGGER recusa_evento BEFORE INSERT ON standby FOR EACH ROW "
                              "IF NEW.servico = 5 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'; END IF"));
  em_thread([&] { habilitar_standby_servicos_receita(*e); });
  EXPECT_EQ(linhas(), 6);
  for (servico_receita sv : servicos_receita) {
    if (sv == servico_receita::recepcao_evento) {
      EXPECT_FALSE(em_standby(sv));
    } else {
      EXPECT_EQ(duracao_gravada(sv), standby_empresa::duracao_indeterminada_ms) << nome_servico_receita(sv);
      EXPECT_TRUE(em_standby(sv)) << nome_servico_receita(sv);
    }
  }
  const auto registros = velk::log::v6::capturing::get_records();
  ASSERT_EQ(registros.size(), 1u);
  EXPECT_EQ(registros[0].category_name, "tovra.standby.servicosreceita");
  EXPECT_EQ(registros[0].log_level, velk::log::v6::level::warning);
  EXPECT_EQ(registros[0].message, "Falha ao habilitar standby no serviço recepcao_evento para empresa 11222333000181");
}

TEST_F(StandbyEmpresa, WithoutTheDatabaseAQuestionAnswersFalseAndAChangeFails) {
  em_thread([&] {
    stack st;
    registro.habilitar(*e, servico_receita::autorizacao, 900'000, standby_empresa::origem::receita, st);
    ASSERT_FALSE(st.failed()) << st.get_message();
  });
  QUrl recusada = test::sql_url(principal);
  recusada.setPort(1);
  database::definir_url_principal(recusada);
  EXPECT_FALSE(em_standby(servico_receita::autorizacao));
  EXPECT_EQ(mensagens("tovra.standby.empresa"), std::vector<std::string>{"Falha ao carregar informações de standby"});
  em_thread([&] {
    stack st;
    velk::core::v6::result::push<status::geral_result_category, 1>(st, "x", "y");
    registro.habilitar(*e, servico_receita::autorizacao, 900'000, standby_empresa::origem::receita, st);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st.get_value(), 2);
  });
}

}  // namespace
}  // namespace tovra::app
