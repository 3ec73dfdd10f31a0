#include "servico/standby/configurar_standby.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/configuracoes.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "base_standby.h"
#include "repository/exportador_rejeicoes.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"

namespace tovra::app::servico {
namespace {

using velk::core::v6::result::stack;

class ConfigurarStandby : public test::base_standby {
 protected:
  ConfigurarStandby() : base_standby("tovra_cfs") {}

  void SetUp() override {
    base_standby::SetUp();
    definir_duracao_standby(15);
    for (servico_receita sv : servicos_receita) {
      standby_empresa::sentinela(standby_empresa::instancia(), *e, sv).confirmar_sucesso();
    }
  }

  // Each call starts from a stack that already holds an unrelated item.
  static stack suja() {
    stack st;
    velk::core::v6::result::push<app::status::geral_result_category, 1>(st, "teste", "anterior");
    return st;
  }
  stack empresa(std::uint32_t minutos, const velk::erp::v10::cnpj& alvo) {
    stack st = suja();
    em_thread([&] { configurar_standby({alvo, minutos}, st); });
    return st;
  }
  stack empresa(std::uint32_t minutos) { return empresa(minutos, cnpj); }
  stack documento_(const std::string& chave, bool habilitar) {
    stack st = suja();
    em_thread([&] { configurar_standby_documento({chave, habilitar}, st); });
    return st;
  }

  // Service code -> interval length in ms, for every row of the company.
  std::vector<std::pair<int, qint64>> intervalos() {
    std::vector<std::pair<int, qint64>> saida;
    auto r = db.exec(QStringLiteral("SELECT servico, data_inicio, data_fim FROM standby ORDER BY servico"), s);
    while (r.next(s)) {
      const auto linha = r.row();
      saida.emplace_back(linha.value(QStringLiteral("servico")).toInt(),
                         linha.value(QStringLiteral("data_inicio"))
                             .toDateTime()
                             .msecsTo(linha.value(QStringLiteral("data_fim")).toDateTime()));
    }
    return saida;
  }
  std::vector<std::pair<int, int>> linhas_documento(const QString& chave) {
    std::vector<std::pair<int, int>> saida;
    auto r = db.exec(QStringLiteral("SELECT servico, codigo_status FROM standby_documento_eletronico WHERE chave = "
                                    "'%1' ORDER BY servico")
                         .arg(chave),
                     s);
    while (r.next(s)) {
      saida.emplace_back(r.row().value(QStringLiteral("servico")).toInt(),
                         r.row().value(QStringLiteral("codigo_status")).toInt());
    }
    return saida;
  }
  static std::vector<std::pair<int, qint64>> todos(qint64 duracao, int ate = 7) {
    std::vector<std::pair<int, qint64>> v;
    for (int c = 1; c <= ate; ++c) v.emplace_back(c, duracao);
    return v;
  }
};

TEST_F(ConfigurarStandby, CompanyForMinutesAtEveryService) {
  servico::relogio::fixo relogio_teste(instante(2026, 5, 4, 10, 0, 0));
  stack st = empresa(15);
  EXPECT_FALSE(st.failed()) << st.get_message();
  EXPECT_EQ(intervalos(), todos(900'000));
  const auto registros = velk::log::v6::capturing::get_records();
  ASSERT_EQ(registros.size(), 1u);
  EXPECT_EQ(registros[0].message, "Habilitado standby para a empresa 11222333000181 por 15 minutos");
  EXPECT_EQ(registros[0].fields,
            (std::vector<velk::log::v6::field>{{"cnpj", "11222333000181"}, {"duracao_standby", "15"}}));

  // The largest request does not wrap: it ends at the last storable moment.
  st = empresa(4'294'967'295u);
  EXPECT_FALSE(st.failed()) << st.get_message();
  const QDateTime ultimo(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
  EXPECT_EQ(intervalos(), todos(servico::relogio::agora_qdatetime().msecsTo(ultimo)));
}

TEST_F(ConfigurarStandby, CompanyZeroMinutesLiftsAndRestartsTheCounts) {
  servico::relogio::fixo relogio_teste(instante(2026, 5, 4, 10, 0, 0));
  stack st = empresa(0);
  EXPECT_FALSE(st.failed()) << st.get_message();
  EXPECT_TRUE(intervalos().empty());
  EXPECT_EQ(mensagens("tovra.servico.configurarstandby"),
            std::vector<std::string>{"Desabilitado standby para a empresa 11222333000181"});

  auto& registro = standby_empresa::instancia();
  em_thread([&] {
    for (int i = 0; i < 4; ++i) standby_empresa::sentinela guarda(registro, *e, servico_receita::autorizacao);
  });
  ASSERT_FALSE(empresa(30).failed());
  EXPECT_EQ(registro.falhas_sucessivas(cnpj, servico_receita::autorizacao), 4u);
  relogio_teste.avancar(std::chrono::seconds(5));
  st = empresa(0);
  EXPECT_FALSE(st.failed()) << st.get_message();
  EXPECT_EQ(intervalos(), todos(0));
  EXPECT_EQ(registro.falhas_sucessivas(cnpj, servico_receita::autorizacao), 0u);
  relogio_teste.avancar(std::chrono::seconds(1));
  em_thread([&] {
    { standby_empresa::sentinela guarda(registro, *e, servico_receita::autorizacao); }
    EXPECT_FALSE(registro.em_standby(*e, servico_receita::autorizacao));
  });
  EXPECT_EQ(registro.falhas_sucessivas(cnpj, servico_receita::autorizacao), 1u);
}

TEST_F(ConfigurarStandby, DocumentAtEveryServiceAndBack) {
  documento d = documento_salvo(1, situacao::enviado);
  d.set_situacao(situacao::autorizado);
  d.set_protocolo_autorizacao(135240000000001ull);
  ASSERT_TRUE(d.salvar(db, s));
  // Already in standby at autorizacao: that row keeps its code.
  em_thread([&] {
    stack st;
    standby_documento::instancia().habilitar(d, servico_receita::autorizacao, 539, st);
    ASSERT_FALSE(st.failed()) << st.get_message();
  });
  velk::log::v6::capturing::clear();
  const std::string chave = d.get_chave().toStdString();
  stack st = documento_(chave, true);
  EXPECT_FALSE(st.failed()) << st.get_message();
  EXPECT_EQ(linhas_documento(d.get_chave()),
            (std::vector<std::pair<int, int>>{{1, 539}, {2, 999}, {3, 999}, {4, 999}, {5, 999}, {6, 999}, {7, 999}}));
  EXPECT_EQ(situacao_gravada(d), situacao::standby);
  EXPECT_EQ(mensagens("tovra.servico.configurarstandbydocumento"),
            std::vector<std::string>{"Habilitado standby para o documento " + chave});

  st = documento_(chave, false);
  EXPECT_FALSE(st.failed()) << st.get_message();
  EXPECT_TRUE(linhas_documento(d.get_chave()).empty());
  EXPECT_EQ(situacao_gravada(d), situacao::autorizado);
}

// Leaving standby gives back the situation the document had before it,
// as everything stored tells it, never a guess from the protocols alone: a
// contingency document never sent is pending again, a rejection is one only
// where it was recorded, a document in flight stays in doubt. A denial (as
// a cancellation) never goes into standby: refused, it stays denied.
TEST_F(ConfigurarStandby, LeavingStandbyGivesBackTheSituationItHad) {
  struct caso {
    const char* nome;
    situacao antes;
    const char* sql;  // what else is stored, %1 the key
    bool rejeicao_registrada;
    bool aceito;
  };
  const caso casos[] = {
      {"enviado", situacao::enviado, nullptr, false, true},
      {"recebido", situacao::recebido,
       "UPDATE documento_eletronico SET numero_recibo = '351000000000001' WHERE chave = '%1'", false, true},
      {"pendente em contingencia", situacao::pendente,
       "UPDATE documento_eletronico SET tipo_emissao = 5 WHERE chave = '%1'", false, true},
      {"rejeitado", situacao::rejeitado, nullptr, true, true},
      {"denegado", situacao::denegado,
       "UPDATE documento_eletronico SET protocolo_autorizacao = '135240000000001' WHERE chave = '%1'", false, false},
  };
  int n = 40;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    documento d = documento_salvo(++n, c.antes);
    if (c.sql != nullptr) consulta(db, QString::fromUtf8(c.sql).arg(d.get_chave()));
    if (c.rejeicao_registrada)
      em_thread([&] {
        app::exportador_rejeicoes::registrar(*e, d.get_chave(), 539, QStringLiteral("Rejeição: Duplicidade"),
                                             velk::core::v6::datetime::now(e->get_fuso_horario()),
                                             e->get_versao_documento());
      });
    const std::string chave = d.get_chave().toStdString();
    stack st = documento_(chave, true);
    if (c.aceito) {
      EXPECT_FALSE(st.failed()) << st.get_message();
      EXPECT_EQ(situacao_gravada(d), situacao::standby);
    } else {
      EXPECT_TRUE(st.failed());
      EXPECT_STREQ(st.get_message(), "A situação atual do documento não é permitida para a realização desta operação");
      EXPECT_EQ(situacao_gravada(d), c.antes);
      EXPECT_TRUE(linhas_documento(d.get_chave()).empty());
    }
    st = documento_(chave, false);
    EXPECT_FALSE(st.failed()) << st.get_message();
    EXPECT_TRUE(linhas_documento(d.get_chave()).empty());
    EXPECT_EQ(situacao_gravada(d), c.antes);
  }
}

// A failure part-way stops the walk: the services before it keep their new
// state, the failing one and those after it the old one.
TEST_F(ConfigurarStandby, AFailureAtTheFourthServiceStopsTheWalk) {
  documento d = documento_salvo(2);
  for (const char* tabela : {"standby", "standby_documento_eletronico"}) {
    consulta(db, QStringLiteral("CREATE TRIGGER recusa_%1 BEFORE INSERT ON %1 FOR EACH ROW IF NEW.servico = 4 THEN "
                                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'; END IF")
                     .arg(QLatin1String(tabela)));
  }
  stack st = empresa(15);
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(&st.get_category(), &app::status::geral_result_category::instance());
  EXPECT_EQ(st.get_value(), 1);
  EXPECT_EQ(intervalos(), todos(900'000, 3));
  EXPECT_EQ(mensagens("tovra.servico.configurarstandby"),
            std::vector<std::string>{"Falha ao habilitar standby da empresa 11222333000181"});

  st = documento_(d.get_chave().toStdString(), true);
  ASSERT_TRUE(st.failed());
  EXPECT_EQ(&st.get_category(), &app::status::geral_result_category::instance());
  EXPECT_EQ(st.get_value(), 1);
  EXPECT_EQ(linhas_documento(d.get_chave()), (std::vector<std::pair<int, int>>{{1, 999}, {2, 999}, {3, 999}}));
  EXPECT_EQ(mensagens("tovra.servico.configurarstandbydocumento"),
            std::vector<std::string>{"Falha ao configurar standby do documento " + d.get_chave().toStdString()});
}

// What each refusal leaves: exactly one item, in place of whatever the
// stack held before.
TEST_F(ConfigurarStandby, Refusals) {
  std::string chave_ausente;
  velk::core::v6::to_text(test::chave_valida(99), chave_ausente);
  const auto sem_empresa = velk::erp::v10::cnpj::from_string("11444777000161").value();
  const auto& geral_servico = servico::status::geral_result_category::instance();
  const auto& geral_app = app::status::geral_result_category::instance();
  using argumentos = std::vector<stack::argument>;
  struct caso {
    std::function<stack()> chamar;
    bool sem_banco;
    const velk::core::v6::result::category* categoria;
    int codigo;
    argumentos args;
    std::string log;
  };
  const std::string injecao = "35' OR '1'='1";
  const caso casos[] = {
      {[&] { return empresa(15, sem_empresa); }, false, &geral_servico, 1, argumentos{{"cnpj", "11444777000161"}},
       "Empresa 11444777000161 não possui cadastro no servidor"},
      {[&] { return empresa(0, sem_empresa); }, false, &geral_servico, 1, argumentos{{"cnpj", "11444777000161"}},
       "Empresa 11444777000161 não possui cadastro no servidor"},
      {[&] { return documento_(chave_ausente, true); }, false, &geral_servico, 6, argumentos{{"chave", chave_ausente}},
       "Documento " + chave_ausente + " não possui cadastro no servidor"},
      {[&] { return documento_("", false); }, false, &geral_servico, 6, argumentos{{"chave", ""}},
       "Documento  não possui cadastro no servidor"},
      {[&] { return documento_(injecao, true); }, false, &geral_servico, 6, argumentos{{"chave", injecao}},
       "Documento " + injecao + " não possui cadastro no servidor"},
      {[&] { return empresa(15); }, true, &geral_app, 2, {}, "Falha ao conectar com o banco de dados"},
      {[&] { return documento_(chave_ausente, true); },
       true,
       &geral_app,
       2,
       {},
       "Falha ao conectar com o banco de dados"},
  };
  documento_salvo(98);  // a stored document the injected text must not reach
  int n = 0;
  for (const caso& c : casos) {
    ++n;
    QUrl url = test::sql_url(principal);
    if (c.sem_banco) url.setPort(1);
    database::definir_url_principal(url);
    velk::log::v6::capturing::clear();
    const stack st = c.chamar();
    ASSERT_EQ(st.size(), 1u) << n;
    EXPECT_EQ(&st.get_category(), c.categoria) << n;
    EXPECT_EQ(st.get_value(), c.codigo) << n;
    if (!c.sem_banco) {
      EXPECT_EQ(st.get_argument_range(), c.args) << n;
    }
    const auto registros = velk::log::v6::capturing::get_records();
    ASSERT_EQ(registros.size(), 1u) << n;
    EXPECT_EQ(registros[0].log_level, velk::log::v6::level::error) << n;
    EXPECT_EQ(registros[0].message, c.log) << n;
  }
  database::definir_url_principal(test::sql_url(principal));
  EXPECT_TRUE(intervalos().empty());
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM standby_documento_eletronico")).toInt(), 0);
}

}  // namespace
}  // namespace tovra::app::servico
