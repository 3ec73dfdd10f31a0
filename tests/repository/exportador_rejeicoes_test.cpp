#include "repository/exportador_rejeicoes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "configuration/database_type.h"
#include "db/connections.h"
#include "db/updater.h"
#include "repository/entity/rejeicao_nfe.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "velk/log/capturing.h"
#include "velk/log/log.h"

namespace tovra::app {
namespace {

using repository::entity::empresa;
using repository::entity::rejeicao_nfe;
using velk::core::v6::result::stack;
namespace vlog = velk::log::v6;
using versao = velk::erp::v10::erfb::nfe::versao;

const QString chave = QStringLiteral("35240511222333000181550010000001231000001234");

// Each call on a thread of its own, so its connection is opened on this
// test's database.
template <class F>
void em_thread(F f) {
  std::thread t(f);
  t.join();
}

class ExportadorRejeicoes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(test::sql_url(fresh), s));
    db::updater::criar(db, tovra::configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    database::definir_url_principal(test::sql_url(fresh));
    repository::entity::grupo g(1, QStringLiteral("g"));
    ASSERT_TRUE(g.salvar(db, s));
    for (const char* c : {"11222333000181", "11444777000161"}) {
      empresa nova(g, velk::erp::v10::cnpj::from_string(c).value());
      ASSERT_TRUE(nova.salvar(db, s)) << s.get_message();
      empresas.push_back(nova);
    }
    vlog::set_backend(vlog::backend::capturing, true, log_stack);
    vlog::capturing::clear();
  }
  void TearDown() override { vlog::set_backend(vlog::backend::capturing, false, log_stack); }

  velk::core::v6::optional<rejeicao_nfe> lida() {
    return rejeicao_nfe::obter_por_chave(db, chave, rejeicao_nfe::servico::autorizacao, s);
  }

  std::string ultima_mensagem() {
    auto r = vlog::capturing::get_records();
    return r.empty() ? std::string() : r.back().message;
  }

  test::fresh_database fresh{"tovra_exp"};
  TOVRA::Sql::Database db;
  stack s;
  stack log_stack;
  std::vector<empresa> empresas;
};

TEST_F(ExportadorRejeicoes, RecordRefreshAndMarkForWithdrawal) {
  const auto quando = velk::core::v6::datetime::from_milliseconds_since_epoch(1714570200000, -10800);
  em_thread([&] {
    exportador_rejeicoes::registrar(empresas[0], chave, 539, QStringLiteral("Duplicidade"), quando, versao::v4_00);
  });
  EXPECT_EQ(ultima_mensagem(),
            "Rejeição de autorização com a chave " + chave.toStdString() + " adicionada/atualizada.");
  auto r = lida();
  ASSERT_TRUE(r.has_value()) << s.get_message();
  EXPECT_EQ(r->get_webservice_id(), QStringLiteral("1122233300018155001000000123"));
  EXPECT_TRUE(r->get_info_app().value().startsWith(QStringLiteral("tovra/2.13.1 velk-base/6.0.0 (rt: ")));
  EXPECT_EQ(r->get_codigo_status().value(), 539);
  EXPECT_EQ(r->get_data_rejeicao().value().toMSecsSinceEpoch(), 1714570200000);
  EXPECT_EQ(r->get_versao_registro(), 1u);

  em_thread([&] {
    exportador_rejeicoes::registrar(empresas[0], chave, 225, QStringLiteral("Falha no Schema"), quando, versao::v3_10);
  });
  r = lida();
  EXPECT_EQ(r->get_codigo_status().value(), 225);
  EXPECT_EQ(r->get_versao_layout(), versao::v3_10);
  EXPECT_EQ(r->get_versao_registro(), 2u);

  for (std::uint64_t v : {3u, 4u}) {
    em_thread([&] { exportador_rejeicoes::marcar_exclusao(chave); });
    r = lida();
    EXPECT_FALSE(r->get_codigo_status().has_value());
    EXPECT_FALSE(r->get_motivo().has_value());
    EXPECT_FALSE(r->get_data_rejeicao().has_value());
    EXPECT_EQ(r->get_versao_registro(), v);
  }
  EXPECT_EQ(ultima_mensagem(),
            "Rejeição de autorização com a chave " + chave.toStdString() + " marcada para exclusão.");
}

TEST_F(ExportadorRejeicoes, RefusalsWriteNothing) {
  const auto quando = velk::core::v6::datetime::now();
  for (const QString& k : {chave.left(43), chave + QStringLiteral("5")}) {
    em_thread(
        [&] { exportador_rejeicoes::registrar(empresas[0], k, 539, QStringLiteral("m"), quando, versao::v4_00); });
    EXPECT_EQ(ultima_mensagem(), "Uma chave inválida foi informada para a rejeição.");
  }
  em_thread(
      [&] { exportador_rejeicoes::registrar(empresas[1], chave, 539, QStringLiteral("m"), quando, versao::v4_00); });
  em_thread([&] {
    exportador_rejeicoes::registrar(empresas[0], chave, 100, QStringLiteral("outra"), quando, versao::v4_00);
  });
  EXPECT_EQ(ultima_mensagem(), "Rejeição com informações inconsistentes. Ignorando.");
  EXPECT_EQ(lida()->get_codigo_status().value(), 539);
  vlog::capturing::clear();
  em_thread([&] { exportador_rejeicoes::marcar_exclusao(chave.left(40) + QStringLiteral("0000")); });
  EXPECT_TRUE(vlog::capturing::get_records().empty());
}

// Statements of other sessions that wait, now, on a row this session locked.
int esperando(MYSQL* conexao, const std::string& banco) {
  test::execute(conexao, "SELECT 1");  // nothing pending on the connection
  const std::string sql = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + banco +
                          "' AND INFO LIKE 'UPDATE rejeicao_nfe%'";
  if (mysql_query(conexao, sql.c_str()) != 0) throw std::runtime_error(mysql_error(conexao));
  MYSQL_RES* r = mysql_store_result(conexao);
  MYSQL_ROW linha = mysql_fetch_row(r);
  const int n = linha != nullptr ? std::atoi(linha[0]) : 0;
  mysql_free_result(r);
  return n;
}

// A recorder's write that meets another writer between its read and its
// save: the row is locked, the recorder reads it and waits on its update,
// the other write is made and committed, and the recorder goes on. Neither
// change is lost.
TEST_F(ExportadorRejeicoes, AWriteBetweenTheRecordersReadAndItsSaveIsKept) {
  const auto quando = velk::core::v6::datetime::from_milliseconds_since_epoch(1714570200000, -10800);
  struct caso {
    const char* nome;
    const char* outra_escrita;  // what the other writer changes, as a SET list
    std::function<void()> gravador;
    std::function<void(const rejeicao_nfe&)> conferir;
  };
  const caso casos[] = {
      {"exclusion while the exporter marks what it sent", "versao_registro_enviado = 1",
       [&] { exportador_rejeicoes::marcar_exclusao(chave); },
       [](const rejeicao_nfe& r) {
         EXPECT_FALSE(r.get_codigo_status().has_value());
         EXPECT_FALSE(r.get_motivo().has_value());
         EXPECT_EQ(r.get_versao_registro_enviado().value(), 1u);
         EXPECT_EQ(r.get_versao_registro(), 2u);
       }},
      {"new rejection while the exporter marks what it sent", "versao_registro_enviado = 1",
       [&] {
         exportador_rejeicoes::registrar(empresas[0], chave, 225, QStringLiteral("Falha no Schema"), quando,
                                         versao::v4_00);
       },
       [](const rejeicao_nfe& r) {
         EXPECT_EQ(r.get_codigo_status().value(), 225);
         EXPECT_EQ(r.get_versao_registro_enviado().value(), 1u);
         EXPECT_EQ(r.get_versao_registro(), 2u);
       }},
      {"exclusion while another thread records a new rejection",
       "codigo_status = 225, motivo = 'Falha no Schema', versao_registro = versao_registro + 1",
       [&] { exportador_rejeicoes::marcar_exclusao(chave); },
       [](const rejeicao_nfe& r) {
         EXPECT_FALSE(r.get_codigo_status().has_value());
         EXPECT_FALSE(r.get_versao_registro_enviado().has_value());
         EXPECT_EQ(r.get_versao_registro(), 3u);
       }},
      {"two rejections at once",
       "codigo_status = 225, motivo = 'Falha no Schema', versao_registro = versao_registro + 1",
       [&] {
         exportador_rejeicoes::registrar(empresas[0], chave, 778, QStringLiteral("NCM inexistente"), quando,
                                         versao::v4_00);
       },
       [](const rejeicao_nfe& r) {
         EXPECT_EQ(r.get_codigo_status().value(), 778);
         EXPECT_EQ(r.get_motivo().value(), QStringLiteral("NCM inexistente"));
         EXPECT_EQ(r.get_versao_registro(), 3u);
       }},
  };
  auto outra = fresh.connect();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    test::execute(outra.get(), "DELETE FROM rejeicao_nfe");
    em_thread([&] {
      exportador_rejeicoes::registrar(empresas[0], chave, 539, QStringLiteral("Duplicidade"), quando, versao::v4_00);
    });
    vlog::capturing::clear();
    test::execute(outra.get(), "START TRANSACTION");
    test::execute(outra.get(), "SELECT id FROM rejeicao_nfe FOR UPDATE");
    std::thread gravador(c.gravador);
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool esperou = false;
    while (!(esperou = esperando(outra.get(), fresh.name()) > 0) && std::chrono::steady_clock::now() < prazo)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(esperou) << "the recorder never reached its save";
    test::execute(outra.get(), std::string("UPDATE rejeicao_nfe SET ") + c.outra_escrita);
    test::execute(outra.get(), "COMMIT");
    gravador.join();
    for (const auto& r : vlog::capturing::get_records()) EXPECT_NE(r.log_level, vlog::level::error) << r.message;
    auto r = lida();
    ASSERT_TRUE(r.has_value()) << s.get_message();
    c.conferir(*r);
  }
}

}  // namespace
}  // namespace tovra::app
