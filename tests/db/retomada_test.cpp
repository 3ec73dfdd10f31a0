// An upgrade cut off anywhere completes on the next start, and two servers
// that upgrade one database at once both start on the upgraded schema.
#include "esquema_teste.h"

#include "db/tables.h"
#include "db/upgrade.h"

#include "support/mariadb.h"
#include "support/temp_dir.h"

#include <velk/log/backend.h>
#include <velk/log/capturing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <thread>

namespace {

using tovra::configuration::database_type;
using velk::core::v6::result::stack;
using namespace tovra::test::esquema;

// Rows written when a database reaches a version, so that the steps after
// it have data to move, and what the whole upgrade makes of them.
struct preparo {
  std::uint64_t versao;
  const char* sql;  // statements separated by ";"
  const char* consulta;
  const char* esperado;
};

const preparo preparos_data[] = {
    {1, "", "SELECT GROUP_CONCAT(tipo_documento ORDER BY id) FROM email", "2,3,1"},
    // A certificate of two companies: every run leaves it with the last.
    {7,
     "INSERT INTO empresa (id, cnpj, razao_social, idgrupo, uf, email) VALUES (2, '11444777000161', 'Dois', 1, "
     "'RJ', 'dois@example.com');"
     "INSERT INTO certificado (id, nome, senha) VALUES (1, '@CERT_DIR@/um.pfx', 's1'), (2, '@CERT_DIR@/dois.pfx', "
     "'s2');"
     "INSERT INTO certificado_empresa (idcertificado, idempresa) VALUES (1, 1), (2, 1), (2, 2)",
     "SELECT GROUP_CONCAT(CONCAT(id, ':', idempresa, ':', LENGTH(dados_pkcs12)) ORDER BY id) FROM certificado",
     "1:1:6,2:2:5000"},
    {10, "INSERT INTO standby (idempresa, servico) VALUES (1, 6), (1, 7), (1, 8), (2, 8)",
     "SELECT GROUP_CONCAT(CONCAT(idempresa, ':', servico) ORDER BY idempresa, servico) FROM standby",
     "1:5,1:6,1:7,2:7"},
    {23,
     "INSERT INTO inutilizacao (id, idempresa, ano, modelo, serie, numero_nota_inicial, numero_nota_final, "
     "data_emissao) VALUES (1, 1, 24, 55, 1, 10, 20, '2024-05-01 10:00:05'), (2, 1, 24, 55, 1, 10, 20, "
     "'2024-05-01 10:00:05'), (3, 1, 24, 55, 1, 30, 40, '2024-05-01 10:00:07'), (4, 1, 24, 55, 1, 30, 40, "
     "'2024-05-01 10:00:06'), (5, 2, 24, 55, 1, 10, 20, NULL)",
     "SELECT GROUP_CONCAT(id ORDER BY id) FROM inutilizacao", "1,4,5"},
    {25,
     "INSERT INTO documento_eletronico (idempresa, situacao, chave, modelo, serie, numero, "
     "codigo_numerico_interno, tipo_emissao) VALUES (1, 8, '33333333333333333333333333333333333333333333', 55, 1, "
     "9, 9, 1);"
     "INSERT INTO consumo_pessoal (chave, numero_sequencial, id_empresa, data_emissao_autorizacao, "
     "data_emissao_cancelamento) VALUES ('33333333333333333333333333333333333333333333', 1, 1, '2025-05-01 "
     "09:00:00', '2025-05-01 10:00:00'), ('33333333333333333333333333333333333333333333', 2, 1, '2025-05-01 "
     "09:00:00', '2025-05-01 10:00:00');"
     "INSERT INTO perda_durante_transporte (chave, numero_sequencial, id_empresa, data_emissao_autorizacao, "
     "data_emissao_cancelamento, protocolo_cancelamento) VALUES ('33333333333333333333333333333333333333333333', "
     "1, 1, '2025-05-01 09:00:00', '2025-05-01 10:00:00', '135250000000011')",
     "SELECT GROUP_CONCAT(CONCAT(numero_sequencial, ':', tipo_evento) ORDER BY numero_sequencial) FROM "
     "sequencial_cancelamento_evento",
     "1:112130,2:211120"},
    // Rejections never sent, changed since sent and sent as stored: what
    // step 30's generated column makes of each.
    {29,
     "INSERT INTO rejeicao_nfe (id, idempresa, chave_acesso, codigo_status, versao_layout, servico, webservice_id, "
     "info_app, versao_registro, versao_registro_enviado) VALUES (1, 1, "
     "'35240511222333000181550010000000011000000011', 539, 2, 1, 'w1', 'a', 1, NULL), (2, 1, "
     "'35240511222333000181550010000000021000000021', 539, 2, 1, 'w2', 'a', 3, 2), (3, 1, "
     "'35240511222333000181550010000000031000000031', 539, 2, 1, 'w3', 'a', 2, 2)",
     "SELECT GROUP_CONCAT(CONCAT(id, ':', COALESCE(situacao_envio, '-')) ORDER BY id) FROM rejeicao_nfe",
     "1:0,2:1,3:-"},
};

const preparo preparos_xml[] = {
    {2,
     "INSERT INTO doce_ator_interessado_xml (cnpj_autor, chave, numero_sequencial, id_ator_interessado, "
     "tipo_id_ator_interessado, protocolo) VALUES ('11222333000181', "
     "'35240511222333000181550010000000011000000011', 1, '11444777000161', 1, '135240000000001')",
     "SELECT CONCAT(COUNT(*), ':', MAX(protocolo)) FROM doce_ator_interessado_xml", "1:135240000000001"},
};

// One upgrade history: the fixture it starts from (none at version 0: a new
// database, which the start creates), the steps cut after each of their
// statements (the others run whole), and the rows written on the way.
struct historia {
  const char* nome;
  database_type tipo;
  std::vector<std::string> arquivos;
  const char* standby;  // the fixture's standby table
  std::uint64_t versao_inicial;
  std::uint64_t ultimo_cortado;
  bool renomeia_test_standby;
  std::vector<preparo> preparos;
};

class RetomadaTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(certificados_ / "um.pfx", std::ios::binary) << std::string("PFX\0um", 6);
    std::ofstream(certificados_ / "dois.pfx", std::ios::binary) << std::string(5000, '\x02');
  }
  void TearDown() override {
    tovra::db::detail::nao_cortar();
    tovra::db::detail::sem_trava(false);
    stack s;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
  }

  void carregar_historia(const tovra::test::fresh_database& banco, const historia& h) {
    if (h.versao_inicial == 0) {
      tovra::test::execute(tovra::test::admin_connection().get(), "DROP DATABASE `" + banco.name() + "`");
      return;
    }
    carregar(banco, h.arquivos, trocas(h.standby));
    if (h.tipo == database_type::data && h.versao_inicial > 1) {
      tovra::test::execute(banco.connect().get(),
                           "INSERT INTO meta_informacoes VALUES (" + std::to_string(h.versao_inicial) + ")");
    }
  }

  void preparar(const tovra::test::fresh_database& banco, const historia& h, std::uint64_t versao) {
    for (const auto& p : h.preparos) {
      if (p.versao != versao) continue;
      auto conexao = banco.connect();
      std::string sql = p.sql;
      for (const auto& [de, para] : trocas(h.standby)) {
        for (std::size_t i; (i = sql.find(de)) != std::string::npos;) sql.replace(i, de.size(), para);
      }
      for (std::size_t inicio = 0, fim; inicio < sql.size(); inicio = fim + 1) {
        fim = sql.find(';', inicio);
        if (fim == std::string::npos) fim = sql.size();
        if (fim > inicio) tovra::test::execute(conexao.get(), sql.substr(inicio, fim - inicio));
      }
    }
  }

  // Upgrades the database with the cut armed; true when it was cut off.
  static bool atualizar_cortado(const std::string& banco, database_type tipo, std::uint64_t passo, std::size_t comandos,
                                stack& s) {
    tovra::db::detail::cortar(passo, comandos);
    bool cortado = false;
    try {
      atualizar(banco, tipo, s);
    } catch (const tovra::db::detail::corte_de_teste&) {
      cortado = true;
    }
    tovra::db::detail::nao_cortar();
    // The session the cut closed holds the upgrade lock until the database
    // server has seen it go, which under load may come after the next start
    // asks for it: that start would wait for it as for another server's.
    if (cortado) {
      auto admin = tovra::test::admin_connection();
      const std::string livre = "SELECT IS_USED_LOCK('tovra.atualizacao." + banco + "') IS NULL";
      const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (tovra::test::query_value(admin.get(), livre) != "1" && std::chrono::steady_clock::now() < ate) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return cortado;
  }

  // A database of schema 24 with rows: the fixture of 19, upgraded.
  void em_24(const tovra::test::fresh_database& banco) {
    carregar_historia(banco, desde_19_);
    stack s;
    atualizar_cortado(banco.name(), database_type::data, 25, 0, s);
    ASSERT_TRUE(s.empty()) << pilha(s);
    ASSERT_EQ(versao(banco.name(), database_type::data), 24u);
  }

  std::vector<std::pair<std::string, std::string>> trocas(const char* standby) const {
    return {{"@CERT_DIR@", certificados_.path().string()}, {"@STANDBY@", standby}};
  }

  tovra::test::temp_dir certificados_{"tovra-certificados"};
  const historia desde_19_{
      "main from 19", database_type::data, {"main_v19_base.sql", "main_v8_rows.sql"}, "standby", 19, 19, false, {}};
};

// Each unit of a history, the creation of a new database or each step of
// an old one, is cut off after its first statement, then (the next start)
// after its second, and so on: every start runs the unit again over what the
// ones before it left, until one completes it. A cut never leaves the
// version the unit writes, and a start after a cut of the creation completes
// the creation instead of taking the database for an old one. Beside it the
// same history runs each unit whole. Both end with the same schema and the
// same rows, the created schema but for the documented differences of an
// upgrade, and a further start changes nothing.
TEST_F(RetomadaTest, TheCreationAndEveryStepCutAfterEachOfTheirStatementsCompleteOnTheNextStart) {
  const historia historias[] = {
      {"main created", database_type::data, {}, "", 0, 0, false, {}},
      {"xml created", database_type::xml, {}, "", 0, 0, false, {}},
      {"main from 1",
       database_type::data,
       {"main_v1_base.sql", "main_v1_rows.sql"},
       "",
       1,
       31,
       false,
       std::vector<preparo>(std::begin(preparos_data), std::end(preparos_data))},
      {"main from 9 with test_standby",
       database_type::data,
       {"main_v9_base.sql", "main_v8_rows.sql"},
       "test_standby",
       9,
       11,
       true,
       {}},
      {"xml from 1",
       database_type::xml,
       {"xml_v1.sql"},
       "",
       1,
       9,
       false,
       std::vector<preparo>(std::begin(preparos_xml), std::end(preparos_xml))},
  };
  stack registro;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, registro);
  auto admin = tovra::test::admin_connection();
  for (const auto& h : historias) {
    SCOPED_TRACE(h.nome);
    const std::uint64_t ultima = tovra::db::get_lastest_database_version(h.tipo);
    const bool criacao = h.versao_inicial == 0;
    const std::string tipo = h.tipo == database_type::data ? "data" : "xml";
    tovra::test::fresh_database cortado{"tovra_cortado"};
    tovra::test::fresh_database inteiro{"tovra_inteiro"};
    carregar_historia(cortado, h);
    carregar_historia(inteiro, h);
    // What cortar names, the version the unit writes, whether it is cut.
    struct unidade {
      std::uint64_t passo;
      std::uint64_t versao;
      bool cortada;
    };
    std::vector<unidade> unidades;
    if (criacao) {
      unidades.push_back({tovra::db::detail::criacao, ultima, true});
    } else {
      for (std::uint64_t n = h.versao_inicial + 1; n <= ultima; ++n) unidades.push_back({n, n, n <= h.ultimo_cortado});
    }
    std::size_t cortes = 0;
    std::size_t minimo = 0;
    for (const auto& u : unidades) {
      SCOPED_TRACE(criacao ? std::string("creation") : "step " + std::to_string(u.versao));
      preparar(cortado, h, u.versao - 1);
      preparar(inteiro, h, u.versao - 1);
      stack s;
      atualizar_cortado(inteiro.name(), h.tipo, u.passo, std::numeric_limits<std::size_t>::max(), s);
      ASSERT_TRUE(s.empty()) << pilha(s);
      ASSERT_EQ(versao(inteiro.name(), h.tipo), u.versao);
      if (!u.cortada) {
        atualizar_cortado(cortado.name(), h.tipo, u.passo, std::numeric_limits<std::size_t>::max(), s);
        ASSERT_TRUE(s.empty()) << pilha(s);
        continue;
      }
      // The creation is a statement per table and the four of its version;
      // a step at least one statement and those four.
      minimo += criacao ? tovra::db::get_table_list(h.tipo).size() + 4 : 5;
      for (std::size_t depois_de = 0; versao(cortado.name(), h.tipo) < u.versao; ++depois_de) {
        ASSERT_LT(depois_de, 40u) << "the unit never completes";
        const bool tinha_tabelas = tovra::test::query_value(admin.get(),
                                                            "SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                                            "TABLE_SCHEMA = '" +
                                                                cortado.name() + "'") != "0";
        velk::log::v6::capturing::clear();
        const bool foi_cortado = atualizar_cortado(cortado.name(), h.tipo, u.passo, depois_de, s);
        ASSERT_TRUE(s.empty()) << "after " << depois_de << ": " << pilha(s);
        ASSERT_TRUE(foi_cortado || u.versao == ultima);
        cortes += foi_cortado;
        if (!criacao) continue;
        // A creation cut off leaves no version, and the next start takes
        // what it left for a creation to complete.
        if (foi_cortado) {
          EXPECT_LT(versao(cortado.name(), h.tipo), ultima) << "after " << depois_de;
        }
        std::vector<std::string> mensagens;
        for (const auto& r : velk::log::v6::capturing::get_records()) {
          if (r.category_name == "tovra.db.updater") mensagens.push_back(r.message);
        }
        std::vector<std::string> esperadas = {
            (tinha_tabelas ? "Retomando a criação do banco " : "Iniciando a criação do banco ") + tipo + "..."};
        if (!foi_cortado) esperadas.push_back("Banco " + tipo + " criado com sucesso");
        EXPECT_EQ(mensagens, esperadas) << "after " << depois_de;
      }
      ASSERT_EQ(versao(cortado.name(), h.tipo), u.versao);
    }
    stack s;
    atualizar(cortado.name(), h.tipo, s);
    ASSERT_TRUE(s.empty()) << pilha(s);
    EXPECT_GE(cortes, minimo);

    const auto esquema_cortado = esquema(cortado.name());
    EXPECT_EQ(esquema_cortado, esquema(inteiro.name()))
        << "only after cuts:\n"
        << texto(menos(esquema_cortado, esquema(inteiro.name()))) << "only whole:\n"
        << texto(menos(esquema(inteiro.name()), esquema_cortado));
    const auto linhas_cortado = conteudo(cortado.name());
    EXPECT_EQ(linhas_cortado, conteudo(inteiro.name()))
        << "only after cuts:\n"
        << texto(menos(linhas_cortado, conteudo(inteiro.name()))) << "only whole:\n"
        << texto(menos(conteudo(inteiro.name()), linhas_cortado));
    const auto novo = esquema_novo(h.tipo);
    const bool atualizado = h.tipo == database_type::data && !criacao;
    EXPECT_EQ(menos(esquema_cortado, novo),
              atualizado ? so_no_atualizado(h.renomeia_test_standby) : std::set<std::string>{})
        << texto(menos(esquema_cortado, novo));
    EXPECT_EQ(menos(novo, esquema_cortado), atualizado ? so_no_novo(h.renomeia_test_standby) : std::set<std::string>{})
        << texto(menos(novo, esquema_cortado));
    for (const auto& p : h.preparos) {
      EXPECT_EQ(consultar(cortado.name(), p.consulta), std::vector<std::string>{p.esperado}) << p.consulta;
    }

    // A further start changes nothing.
    atualizar(cortado.name(), h.tipo, s);
    EXPECT_TRUE(s.empty()) << pilha(s);
    EXPECT_EQ(esquema(cortado.name()), esquema_cortado);
    EXPECT_EQ(conteudo(cortado.name()), linhas_cortado);
    EXPECT_EQ(versao(cortado.name(), h.tipo), ultima);
  }
}

// Two servers started at once on one database, a new one (main or XML) or
// one of schema 24: both start on the created or upgraded schema, with the
// upgrade lock (one waits for the other) and without it, as on cluster
// nodes, where each finds what the other did. The reference is the same
// database started by one server.
TEST_F(RetomadaTest, TwoServersStartedAtOnceOnANewOrASchema24DatabaseBothStart) {
  struct inicio {
    const char* nome;
    database_type tipo;
    bool novo;
  };
  const inicio inicios[] = {
      {"new main", database_type::data, true},
      {"new xml", database_type::xml, true},
      {"schema 24", database_type::data, false},
  };
  for (const auto& c : inicios) {
    SCOPED_TRACE(c.nome);
    const historia novo{c.nome, c.tipo, {}, "", 0, 0, false, {}};
    auto preparar_inicio = [&](const tovra::test::fresh_database& banco) {
      if (c.novo) {
        carregar_historia(banco, novo);
      } else {
        ASSERT_NO_FATAL_FAILURE(em_24(banco));
      }
    };
    tovra::test::fresh_database referencia{"tovra_referencia"};
    ASSERT_NO_FATAL_FAILURE(preparar_inicio(referencia));
    stack s;
    atualizar(referencia.name(), c.tipo, s);
    ASSERT_TRUE(s.empty()) << pilha(s);

    for (const bool com_trava : {true, false}) {
      for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(std::string(com_trava ? "with" : "without") + " the lock, round " + std::to_string(rodada));
        tovra::test::fresh_database banco{"tovra_dois"};
        ASSERT_NO_FATAL_FAILURE(preparar_inicio(banco));

        std::atomic<int> prontos{0};
        stack pilhas[2];
        std::thread servidores[2];
        for (int i = 0; i < 2; ++i) {
          servidores[i] = std::thread([&, i] {
            tovra::db::detail::sem_trava(!com_trava);
            ++prontos;
            while (prontos < 2) std::this_thread::yield();
            atualizar(banco.name(), c.tipo, pilhas[i]);
          });
        }
        for (auto& t : servidores) t.join();
        EXPECT_TRUE(pilhas[0].empty()) << pilha(pilhas[0]);
        EXPECT_TRUE(pilhas[1].empty()) << pilha(pilhas[1]);
        EXPECT_EQ(versao(banco.name(), c.tipo), tovra::db::get_lastest_database_version(c.tipo));
        EXPECT_EQ(esquema(banco.name()), esquema(referencia.name()))
            << texto(menos(esquema(banco.name()), esquema(referencia.name())));
        EXPECT_EQ(conteudo(banco.name()), conteudo(referencia.name()))
            << texto(menos(conteudo(banco.name()), conteudo(referencia.name())));
      }
    }
  }
}

// A server that finds the upgrade lock held (another server upgrading)
// says so, waits, and goes on once the lock is let go.
TEST_F(RetomadaTest, AServerWaitsForTheUpgradeLockOfAnotherOne) {
  tovra::test::fresh_database banco{"tovra_espera"};
  ASSERT_NO_FATAL_FAILURE(em_24(banco));
  auto outro = tovra::test::admin_connection();
  ASSERT_EQ(tovra::test::query_value(outro.get(), "SELECT GET_LOCK('tovra.atualizacao." + banco.name() + "', 0)"), "1");

  stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  std::thread servidor([&] { atualizar(banco.name(), database_type::data, s); });
  auto admin = tovra::test::admin_connection();
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!tovra::test::statement_running(admin.get(), "SELECT GET_LOCK") && std::chrono::steady_clock::now() < prazo) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(versao(banco.name(), database_type::data), 24u);
  tovra::test::query_value(outro.get(), "SELECT RELEASE_LOCK('tovra.atualizacao." + banco.name() + "')");
  servidor.join();
  EXPECT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(versao(banco.name(), database_type::data), tovra::db::get_lastest_database_version(database_type::data));
  std::vector<std::string> mensagens;
  for (const auto& record : velk::log::v6::capturing::get_records()) mensagens.push_back(record.message);
  EXPECT_EQ(mensagens, (std::vector<std::string>{"Aguardando outro servidor terminar a atualização do banco data...",
                                                 "Iniciando a atualização do banco data...",
                                                 "Banco data atualizado com sucesso"}));
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
}

// A statement the database ends (an operator's KILL of an ALTER waiting
// behind a report's open transaction) stops the start with the step, the
// statement and the database's error, and that the next start tries again;
// the next start completes the step, half of which was done.
TEST_F(RetomadaTest, AStatementTheDatabaseEndsStopsTheStartAndTheNextStartCompletesTheStep) {
  const historia& h = desde_19_;
  tovra::test::fresh_database banco{"tovra_morto"};
  ASSERT_NO_FATAL_FAILURE(em_24(banco));
  stack s;

  auto relatorio = banco.connect();
  tovra::test::execute(relatorio.get(), "START TRANSACTION");
  tovra::test::execute(relatorio.get(), "SELECT COUNT(*) FROM email");
  std::thread servidor([&] { atualizar(banco.name(), h.tipo, s); });
  auto admin = tovra::test::admin_connection();
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string alter;
  while (alter.empty() && std::chrono::steady_clock::now() < prazo) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Only this database's: other tests upgrade databases of their own on the same server.
    alter = tovra::test::query_value(admin.get(),
                                     "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE 'ALTER TABLE "
                                     "`email`%' AND DB = '" +
                                         banco.name() + "'");
  }
  if (!alter.empty()) {
    tovra::test::execute(admin.get(), "KILL QUERY " + alter);
  }
  servidor.join();
  tovra::test::execute(relatorio.get(), "ROLLBACK");
  ASSERT_FALSE(alter.empty()) << "the ALTER never waited behind the open transaction";

  ASSERT_EQ(s.size(), 2u) << pilha(s);
  EXPECT_EQ(pilha(s),
            "tovra-db-info-result_category#6 tovra::configuration::database_type=data version=25 table=email "
            "error_message=Driver-specific error dbupdater_category=TOVRA SQL dbupdater_value=12 "
            "dbupdater_driver_code=1317 dbupdater_driver_message=Query execution was interrupted "
            "dbupdater_driver_sqlstate=70100\n"
            "tovra-db-updater-result_category#21 tovra::configuration::database_type=data version=25 "
            "statement=ALTER TABLE `email` ADD COLUMN IF NOT EXISTS `token_reivindicacao` CHAR(32) NULL DEFAULT NULL "
            "error_message=Driver-specific error dbupdater_category=TOVRA SQL dbupdater_value=12 "
            "dbupdater_driver_code=1317 dbupdater_driver_message=Query execution was interrupted "
            "dbupdater_driver_sqlstate=70100\n");
  EXPECT_STREQ((*std::next(s.begin())).get_message(),
               "Passo de atualização do banco não concluído; a próxima inicialização tentará de novo");
  EXPECT_EQ(versao(banco.name(), h.tipo), 24u);
  EXPECT_EQ(consultar(banco.name(), "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                                        banco.name() + "' AND COLUMN_NAME = 'token_reivindicacao'"),
            std::vector<std::string>{"1"});

  s.reset();
  atualizar(banco.name(), h.tipo, s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(versao(banco.name(), h.tipo), tovra::db::get_lastest_database_version(h.tipo));
  const auto novo = esquema_novo(h.tipo);
  EXPECT_EQ(menos(esquema(banco.name()), novo), so_no_atualizado(false));
  EXPECT_EQ(menos(novo, esquema(banco.name())), so_no_novo(false));
  // The rows are those of the same database upgraded in one go.
  tovra::test::fresh_database inteiro{"tovra_inteiro"};
  carregar_historia(inteiro, h);
  atualizar(inteiro.name(), h.tipo, s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(conteudo(banco.name()), conteudo(inteiro.name()))
      << texto(menos(conteudo(banco.name()), conteudo(inteiro.name())));
}

}  // namespace
