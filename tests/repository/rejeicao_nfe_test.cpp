#include "repository/entity/rejeicao_nfe.h"

#include <gtest/gtest.h>

#include <string>

#include "bases_teste.h"
#include "configuration/database_type.h"
#include "db/updater.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
using versao = velk::erp::v10::erfb::nfe::versao;
using situacao = rejeicao_nfe::situacao_envio;

const QString chave = QStringLiteral("35240511222333000181550010000001231000001234");

class RejeicaoNfe : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(test::sql_url(fresh), s));
    db::updater::criar(db, configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    auto admin = fresh.connect();
    test::execute(admin.get(), "INSERT INTO grupo (codigo, nome) VALUES (1, 'g')");
    test::execute(admin.get(),
                  "INSERT INTO empresa (cnpj, razao_social, idgrupo, uf, email) VALUES "
                  "('11222333000181', 'e', 1, 'SP', 'a@b')");
  }

  rejeicao_nfe nova(const QString& k = chave) {
    rejeicao_nfe r(1, k, 539, QStringLiteral("Duplicidade"), QDateTime::currentDateTime(), versao::v4_00,
                   rejeicao_nfe::servico::autorizacao, QStringLiteral("ws-") + k.right(4));
    r.set_info_app(QStringLiteral("tovra 2.13.1"));
    return r;
  }

  std::vector<std::uint64_t> ids(situacao k) {
    std::vector<std::uint64_t> out;
    for (const auto& r : rejeicao_nfe::listar_para_envio(db, k, 100, s)) out.push_back(r.get_id());
    EXPECT_FALSE(s.failed());
    return out;
  }

  void expect_conflito(std::uint64_t id, std::uint64_t versao_objeto) {
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(s.get_category() == rejeicao_nfe::status_category::instance());
    EXPECT_EQ(s.get_value(), 1);
    ASSERT_EQ(s.get_argument_range().size(), 2u);
    EXPECT_EQ(s.get_argument_range()[0].get_value(), std::to_string(id));
    EXPECT_EQ(s.get_argument_range()[1].get_value(), std::to_string(versao_objeto));
    s.reset();
  }

  test::fresh_database fresh{"tovra_rej"};
  TOVRA::Sql::Database db;
  stack s;
};

TEST_F(RejeicaoNfe, LifecycleBetweenRecorderAndExporter) {
  rejeicao_nfe r = nova();
  ASSERT_TRUE(r.salvar(db, s)) << s.get_message();
  EXPECT_EQ(r.get_versao_registro(), 1u);
  EXPECT_EQ(ids(situacao::nao_enviada), std::vector<std::uint64_t>{r.get_id()});

  // Exporter: sends and marks; the version stays.
  auto lida = rejeicao_nfe::obter_por_chave(db, chave, rejeicao_nfe::servico::autorizacao, s);
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(lida->get_motivo().value(), "Duplicidade");
  lida->set_versao_registro_enviado(lida->get_versao_registro());
  ASSERT_TRUE(lida->salvar(db, s)) << s.get_message();
  EXPECT_EQ(lida->get_versao_registro(), 1u);
  EXPECT_TRUE(ids(situacao::nao_enviada).empty());
  EXPECT_TRUE(ids(situacao::desatualizada).empty());

  // Recorder: a new rejection with the same values still raises the version.
  auto server = rejeicao_nfe::obter_por_chave(db, chave, rejeicao_nfe::servico::autorizacao, s);
  server->set_motivo(server->get_motivo());
  ASSERT_TRUE(server->salvar(db, s)) << s.get_message();
  EXPECT_EQ(server->get_versao_registro(), 2u);
  EXPECT_EQ(ids(situacao::desatualizada), std::vector<std::uint64_t>{r.get_id()});

  // An unmodified save with unchanged values is no conflict.
  ASSERT_TRUE(server->salvar(db, s)) << s.get_message();
  EXPECT_EQ(server->get_versao_registro(), 2u);

  // The exporter's stale copy loses against the server's newer save.
  lida->set_versao_registro_enviado(lida->get_versao_registro());
  EXPECT_FALSE(lida->salvar(db, s));
  expect_conflito(r.get_id(), 1);
  EXPECT_EQ(lida->get_versao_registro(), 1u);
  EXPECT_FALSE(lida->remover(db, s));
  expect_conflito(r.get_id(), 1);
  EXPECT_EQ(lida->get_id(), r.get_id());

  // A current copy is removed and becomes an unsaved record.
  ASSERT_TRUE(server->remover(db, s));
  EXPECT_EQ(server->get_id(), 0u);
  EXPECT_FALSE(rejeicao_nfe::obter_por_id(db, r.get_id(), s).has_value());
  EXPECT_FALSE(s.failed());
  ASSERT_TRUE(server->salvar(db, s));
  EXPECT_NE(server->get_id(), r.get_id());
  EXPECT_EQ(server->get_versao_registro(), 1u);
}

// Each save writes only what it changed, on the condition that it still
// holds what was read: the exporter's mark and the server's change made from
// one read are both kept, whichever comes first; two server changes from one
// read keep the first, and the second is told so.
TEST_F(RejeicaoNfe, SavesFromOneReadKeepEachOthersColumns) {
  rejeicao_nfe r = nova();
  ASSERT_TRUE(r.salvar(db, s)) << s.get_message();
  auto ler = [&] { return rejeicao_nfe::obter_por_id(db, r.get_id(), s).value(); };

  // The server's change first: the exporter's mark of the version it read is refused.
  rejeicao_nfe exportador = ler();
  rejeicao_nfe servidor = ler();
  servidor.set_motivo(QStringLiteral("Outro"));
  ASSERT_TRUE(servidor.salvar(db, s)) << s.get_message();
  EXPECT_EQ(servidor.get_versao_registro(), 2u);
  exportador.set_versao_registro_enviado(exportador.get_versao_registro());
  EXPECT_FALSE(exportador.salvar(db, s));
  expect_conflito(r.get_id(), 1);

  // The exporter's mark first: the server's later change keeps it.
  exportador = ler();
  servidor = ler();
  exportador.set_versao_registro_enviado(exportador.get_versao_registro());
  ASSERT_TRUE(exportador.salvar(db, s)) << s.get_message();
  servidor.set_codigo_status(velk::core::v6::nullopt);
  servidor.set_motivo(velk::core::v6::nullopt);
  servidor.set_data_rejeicao(velk::core::v6::nullopt);
  ASSERT_TRUE(servidor.salvar(db, s)) << s.get_message();
  EXPECT_EQ(servidor.get_versao_registro(), 3u);
  rejeicao_nfe guardada = ler();
  EXPECT_EQ(guardada.get_versao_registro_enviado().value(), 2u);
  EXPECT_EQ(guardada.get_versao_registro(), 3u);
  EXPECT_FALSE(guardada.get_motivo().has_value());
  EXPECT_EQ(ids(situacao::desatualizada), std::vector<std::uint64_t>{r.get_id()});

  // Two server changes of one column from one read: the second finds it
  // changed, and its record takes the stored row.
  rejeicao_nfe primeira = ler();
  rejeicao_nfe segunda = ler();
  primeira.set_codigo_status(225);
  ASSERT_TRUE(primeira.salvar(db, s));
  segunda.set_codigo_status(778);
  EXPECT_EQ(segunda.salvar_transicao(db, s), rejeicao_nfe::gravacao::prevaleceu);
  EXPECT_EQ(segunda.get_codigo_status().value(), 225);
  EXPECT_EQ(segunda.get_versao_registro(), 4u);
  // The same value written by both is no conflict; the second raises nothing more.
  rejeicao_nfe terceira = ler();
  segunda.set_codigo_status(539);
  terceira.set_codigo_status(539);
  ASSERT_TRUE(segunda.salvar(db, s));
  EXPECT_EQ(terceira.salvar_transicao(db, s), rejeicao_nfe::gravacao::gravada);
  EXPECT_EQ(terceira.get_versao_registro(), 5u);
  EXPECT_EQ(ler().get_versao_registro(), 5u);
}

TEST_F(RejeicaoNfe, OptionalColumnsRoundTripAndClear) {
  rejeicao_nfe r = nova();
  ASSERT_TRUE(r.salvar(db, s));
  // The stored instant is the one given, whatever the offset it was given in.
  const QDateTime instante = QDateTime::fromString(QStringLiteral("2024-05-01T10:30:00-03:00"), Qt::ISODate);
  r.set_data_rejeicao(instante);
  ASSERT_TRUE(r.salvar(db, s)) << s.get_message();
  auto lida = rejeicao_nfe::obter_por_id(db, r.get_id(), s);
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(lida->get_data_rejeicao().value().toMSecsSinceEpoch(), instante.toMSecsSinceEpoch());
  // An empty reason is a reason, not a cleared one.
  r.set_motivo(QString(""));
  ASSERT_TRUE(r.salvar(db, s)) << s.get_message();
  auto vazia = rejeicao_nfe::obter_por_id(db, r.get_id(), s);
  ASSERT_TRUE(vazia.has_value());
  ASSERT_TRUE(vazia->get_motivo().has_value());
  EXPECT_TRUE(vazia->get_motivo()->isEmpty());
  r.set_codigo_status(velk::core::v6::nullopt);
  r.set_motivo(velk::core::v6::nullopt);
  r.set_data_rejeicao(velk::core::v6::nullopt);
  ASSERT_TRUE(r.salvar(db, s)) << s.get_message();
  auto back = rejeicao_nfe::obter_por_id(db, r.get_id(), s);
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->get_codigo_status().has_value());
  EXPECT_FALSE(back->get_motivo().has_value());
  EXPECT_FALSE(back->get_data_rejeicao().has_value());
  EXPECT_EQ(back->get_info_app().value(), "tovra 2.13.1");
  EXPECT_EQ(back->get_versao_layout(), versao::v4_00);
  EXPECT_FALSE(back->get_versao_registro_enviado().has_value());
  EXPECT_FALSE(back->is_modificado());
}

TEST_F(RejeicaoNfe, DatabaseRefusalsAreSqlFailures) {
  rejeicao_nfe sem_info(1, chave, 539, QStringLiteral("m"), QDateTime::currentDateTime(), versao::v4_00,
                        rejeicao_nfe::servico::autorizacao, QStringLiteral("w"));
  EXPECT_FALSE(sem_info.salvar(db, s));
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(sem_info.get_id(), 0u);
  s.reset();
  rejeicao_nfe a = nova();
  ASSERT_TRUE(a.salvar(db, s));
  rejeicao_nfe b = nova();
  EXPECT_FALSE(b.salvar(db, s));
  EXPECT_TRUE(s.failed());
  s.reset();
  EXPECT_TRUE(rejeicao_nfe::listar_para_envio(db, situacao::nao_enviada, 0, s).empty());
  EXPECT_FALSE(s.failed());
}

// Each selection for sending lists what it listed before: the rows never
// sent, or those changed since they were sent, newest change first and
// then the highest id, each page going on from where the one before
// stopped, ties of the change's second included. Beside 3,000 rows sent as
// stored, a page reads about what it answers.
TEST_F(RejeicaoNfe, SelectionsForSendingGoPageByPageAndReadWhatTheyAnswer) {
  auto admin = fresh.connect();
  test::execute(admin.get(),
                "INSERT INTO rejeicao_nfe (idempresa, chave_acesso, codigo_status, versao_layout, servico, "
                "webservice_id, info_app, versao_registro, versao_registro_enviado, data_atualizacao_registro) SELECT "
                "1, CONCAT('H', LPAD(seq, 43, '0')), 539, 2, 1, seq, 'a', 2, 2, '2024-01-01 00:00:00' + INTERVAL seq "
                "MINUTE FROM seq_1_to_3000");
  struct linha {
    const char* enviado;  // versao_registro_enviado of a row at version 3
    const char* alterada;
  };
  const linha linhas[] = {
      {"NULL", "2030-01-01 10:00:00"}, {"2", "2030-01-01 10:00:00"},    {"3", "2030-01-01 10:00:00"},
      {"NULL", "2030-01-01 09:00:00"}, {"1", "2030-01-01 11:00:00"},    {"NULL", "2030-01-01 10:00:00"},
      {"2", "2030-01-01 10:00:00"},    {"NULL", "2030-01-01 12:00:00"}, {"2", "2030-01-01 08:00:00"},
  };
  int n = 0;
  for (const auto& l : linhas) {
    test::execute(admin.get(),
                  "INSERT INTO rejeicao_nfe (idempresa, chave_acesso, codigo_status, motivo, data_rejeicao, "
                  "versao_layout, servico, webservice_id, info_app, versao_registro, versao_registro_enviado, "
                  "data_atualizacao_registro) VALUES (1, '3524051122233300018155001000000" +
                      std::to_string(500 + n) + "1000001234', 539, 'm', '2030-01-01 00:00:00', 2, 1, 'w" +
                      std::to_string(n) + "', 'a', 3, " + l.enviado + ", '" + l.alterada + "')");
    ++n;
  }
  test::execute(admin.get(), "ANALYZE TABLE rejeicao_nfe");
  struct caso {
    situacao situacao_envio;
    const char* condicao;  // what marks the rows of the selection
  };
  const caso casos[] = {
      {situacao::nao_enviada, "versao_registro_enviado IS NULL"},
      {situacao::desatualizada, "versao_registro_enviado IS NOT NULL AND versao_registro_enviado != versao_registro"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.condicao);
    std::vector<std::uint64_t> esperados;
    auto r = db.exec(QStringLiteral("SELECT id FROM rejeicao_nfe WHERE %1 ORDER BY data_atualizacao_registro DESC, id "
                                    "DESC")
                         .arg(QLatin1String(c.condicao)),
                     s);
    while (r.next(s)) esperados.push_back(r.row().value(std::size_t{0}).toULongLong());
    ASSERT_FALSE(s.failed()) << s.get_message();
    ASSERT_EQ(esperados.size(), 4u);
    std::vector<std::uint64_t> listados;
    velk::core::v6::optional<rejeicao_nfe::posicao_envio> apos;
    for (int pagina = 0; pagina < 5; ++pagina) {
      const auto antes = test::linhas_lidas(db);
      const auto p = rejeicao_nfe::listar_pagina_para_envio(db, c.situacao_envio, 2, apos, s);
      const auto lidas = test::linhas_lidas(db) - antes;
      ASSERT_FALSE(s.failed()) << s.get_message();
      EXPECT_LT(lidas, 30u) << "page " << pagina;
      for (const auto& r : p.linhas) listados.push_back(r.get_id());
      if (!p.completa) break;
      apos = p.ultima;
    }
    EXPECT_EQ(listados, esperados);
  }
}

// A lookup of a row it cannot read fails; a listing leaves the row out with
// its log line and hands out the others.
TEST_F(RejeicaoNfe, AStoredCodeOutsideTheTableFailsTheReadAndIsLeftOutOfTheListings) {
  rejeicao_nfe r = nova();
  ASSERT_TRUE(r.salvar(db, s));
  rejeicao_nfe boa = nova(QStringLiteral("35240511222333000181550010000001241000001235"));
  ASSERT_TRUE(boa.salvar(db, s));
  rejeicao_nfe enviada = nova(QStringLiteral("35240511222333000181550010000001251000001236"));
  enviada.set_versao_registro_enviado(std::uint64_t{0});
  ASSERT_TRUE(enviada.salvar(db, s));
  auto admin = fresh.connect();
  struct caso {
    const char* coluna;
    const char* valor;
  };
  for (const caso& c : {caso{"servico", "2"}, caso{"versao_layout", "3"}, caso{"versao_layout", "0"}}) {
    SCOPED_TRACE(c.coluna);
    test::execute(admin.get(), std::string("UPDATE rejeicao_nfe SET ") + c.coluna + " = " + c.valor + " WHERE id IN (" +
                                   std::to_string(r.get_id()) + ", " + std::to_string(enviada.get_id()) + ")");
    s.reset();
    EXPECT_FALSE(rejeicao_nfe::obter_por_id(db, r.get_id(), s).has_value());
    ASSERT_TRUE(s.failed());
    EXPECT_EQ(s.get_value(), 12);
    EXPECT_EQ(s.get_argument_range()[0].get_value(), c.coluna);
    s.reset();
    // The key lookup asks for the service, so only a bad layout reaches it.
    if (std::string(c.coluna) == "versao_layout") {
      EXPECT_FALSE(rejeicao_nfe::obter_por_chave(db, chave, rejeicao_nfe::servico::autorizacao, s).has_value());
      EXPECT_TRUE(s.failed());
      s.reset();
    }

    stack log_stack;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, log_stack);
    velk::log::v6::capturing::clear();
    EXPECT_EQ(ids(situacao::nao_enviada), std::vector<std::uint64_t>{boa.get_id()});
    EXPECT_TRUE(ids(situacao::desatualizada).empty());
    std::size_t linhas = 0;
    for (const auto& l : velk::log::v6::capturing::get_records()) {
      linhas += l.message == "Valor inválido lido do banco de dados" ? 1 : 0;
    }
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, log_stack);
    EXPECT_EQ(linhas, 2u);
    test::execute(admin.get(), "UPDATE rejeicao_nfe SET servico = 1, versao_layout = 2");
  }
}

}  // namespace
}  // namespace tovra::repository::entity
