#include "esquema_teste.h"

#include "db/updater.h"
#include "db/upgrade.h"
#include "sql/test_url.h"

#include "support/mariadb.h"
#include "support/paths.h"
#include "support/temp_dir.h"

#include <velk/log/backend.h>
#include <velk/log/capturing.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using tovra::configuration::database_type;
using tovra::configuration::type::database_connection;
using velk::core::v6::result::stack;
using namespace tovra::test::esquema;

class UpdaterTest : public testing::Test {
 protected:
  const tovra::test::db_settings& settings = tovra::test::test_db_settings();
};

TEST_F(UpdaterTest, CreatesBothDatabasesFromNothingAndLogsTheCreation) {
  tovra::test::fresh_database principal{"tovra_upd_data"};
  tovra::test::fresh_database xml{"tovra_upd_xml"};
  auto admin = tovra::test::admin_connection();
  tovra::test::execute(admin.get(), "DROP DATABASE `" + principal.name() + "`");

  tovra::configuration::type::database configuracao;
  configuracao.set_main_database(entrada(settings, principal.name(), database_type::data));
  configuracao.set_xml_database(entrada(settings, xml.name(), database_type::xml));

  stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  const auto urls = tovra::db::updater::atualizar_todos(configuracao, s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(urls.principal.path().toStdString(), "/" + principal.name());
  EXPECT_EQ(urls.xml.path().toStdString(), "/" + xml.name());

  std::vector<std::string> mensagens;
  for (const auto& record : velk::log::v6::capturing::get_records()) {
    if (record.category_name == "tovra.db.updater") {
      mensagens.push_back(record.message);
    }
  }
  EXPECT_EQ(mensagens,
            (std::vector<std::string>{"Iniciando a criação do banco data...", "Banco data criado com sucesso",
                                      "Iniciando a criação do banco xml...", "Banco xml criado com sucesso"}));

  EXPECT_EQ(consultar(principal.name(), "SELECT versao_bd FROM meta_informacoes"), std::vector<std::string>{"31"});
  EXPECT_EQ(consultar(xml.name(), "SELECT versao_bd FROM meta_informacoes"), std::vector<std::string>{"10"});
  EXPECT_EQ(consultar(principal.name(),
                      "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + principal.name() + "'"),
            std::vector<std::string>{"21"});
  EXPECT_EQ(
      consultar(xml.name(), "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + xml.name() + "'"),
      std::vector<std::string>{"11"});

  // Both at their versions: verified, and a second run changes nothing.
  EXPECT_EQ(tovra::db::updater::verificar(configuracao.main_database(), s), urls.principal);
  EXPECT_EQ(tovra::db::updater::verificar(configuracao.xml_database(), s), urls.xml);
  EXPECT_TRUE(s.empty()) << pilha(s);
  velk::log::v6::capturing::clear();
  tovra::db::updater::atualizar_todos(configuracao, s);
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(velk::log::v6::capturing::get_records().empty());
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
}

// Old schemas built from their own table definitions, upgraded, and compared
// with a created database: only the documented differences may remain.
TEST_F(UpdaterTest, UpgradesOldSchemasToTheCreatedShape) {
  tovra::test::temp_dir certificados{"tovra-certificados"};
  std::ofstream(certificados / "um.pfx", std::ios::binary) << std::string("PFX\0um", 6);
  std::ofstream(certificados / "dois.pfx", std::ios::binary) << std::string(5000, '\x02');

  struct caso {
    database_type tipo;
    std::uint64_t versao;
    std::vector<std::string> arquivos;
    std::string standby;  // table of the standby rows
    bool renomeia_test_standby;
  };
  const caso casos[] = {
      {database_type::data, 1, {"main_v1_base.sql", "main_v1_rows.sql"}, "", false},
      {database_type::data, 7, {"main_v7_base.sql", "main_v7_rows.sql"}, "", false},
      {database_type::data, 8, {"main_v8_base.sql", "main_v8_rows.sql"}, "standby", false},
      {database_type::data, 9, {"main_v9_base.sql", "main_v8_rows.sql"}, "test_standby", true},
      {database_type::data, 10, {"main_v10_base.sql", "main_v8_rows.sql"}, "standby", false},
      {database_type::data, 19, {"main_v19_base.sql", "main_v8_rows.sql"}, "standby", false},
      {database_type::xml, 1, {"xml_v1.sql"}, "", false},
      {database_type::xml, 8, {"xml_v8.sql"}, "", false},
  };
  const auto novo_data = esquema_novo(database_type::data);
  const auto novo_xml = esquema_novo(database_type::xml);

  for (const auto& c : casos) {
    SCOPED_TRACE((c.tipo == database_type::data ? "data v" : "xml v") + std::to_string(c.versao));
    tovra::test::fresh_database antigo{"tovra_antigo"};
    carregar(antigo, c.arquivos, {{"@CERT_DIR@", certificados.path().string()}, {"@STANDBY@", c.standby}});
    if (c.tipo == database_type::data && c.versao > 1) {
      carregar(antigo, {}, {});
      auto conexao = antigo.connect();
      tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (" + std::to_string(c.versao) + ")");
    }

    stack s;
    const auto e = entrada(settings, antigo.name(), c.tipo);
    tovra::db::updater::atualizar(c.tipo, antigo.name(), tovra::db::updater::montar_url(e, s), s);
    ASSERT_TRUE(s.empty()) << pilha(s);
    EXPECT_EQ(consultar(antigo.name(), "SELECT versao_bd FROM meta_informacoes"),
              std::vector<std::string>{c.tipo == database_type::data ? "31" : "10"});

    const auto atualizado = esquema(antigo.name());
    const auto& novo = c.tipo == database_type::data ? novo_data : novo_xml;
    std::set<std::string> esperado_atualizado;
    std::set<std::string> esperado_novo;
    if (c.tipo == database_type::data) {
      esperado_atualizado = so_no_atualizado(c.renomeia_test_standby);
      esperado_novo = so_no_novo(c.renomeia_test_standby);
    }
    EXPECT_EQ(menos(atualizado, novo), esperado_atualizado) << texto(menos(atualizado, novo));
    EXPECT_EQ(menos(novo, atualizado), esperado_novo) << texto(menos(novo, atualizado));

    if (c.tipo == database_type::data && !c.standby.empty()) {
      EXPECT_EQ(consultar(antigo.name(), "SELECT GROUP_CONCAT(servico ORDER BY servico) FROM standby"),
                std::vector<std::string>{c.versao < 11 ? "5,6,7" : "6,7,8"});
    }
    if (c.tipo == database_type::data && c.versao == 1) {
      EXPECT_EQ(consultar(antigo.name(), "SELECT GROUP_CONCAT(tipo_documento ORDER BY id) FROM email"),
                std::vector<std::string>{"2,3,1"});
    }
    if (c.tipo == database_type::data && c.versao == 7) {
      EXPECT_EQ(consultar(antigo.name(),
                          "SELECT id, idempresa, LENGTH(dados_pkcs12), LEFT(dados_pkcs12, 3) FROM certificado "
                          "ORDER BY id"),
                (std::vector<std::string>{"1|1|6|PFX", "2|2|5000|\x02\x02\x02"}));
      EXPECT_EQ(consultar(antigo.name(), "SELECT COUNT(*) FROM documento_eletronico WHERE data_alteracao IS NULL"),
                std::vector<std::string>{"0"});
    }
  }
}

TEST_F(UpdaterTest, AFailingStepLeavesTheVersionWhereItStoppedAndReportsIt) {
  // Step 10 meets both `test_standby` and `standby`: its rename fails after
  // step 9 completed.
  tovra::test::fresh_database antigo{"tovra_falha"};
  carregar(antigo, {"main_v8_base.sql", "main_v8_rows.sql"}, {{"@STANDBY@", "standby"}});
  auto conexao = antigo.connect();
  tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (8)");
  tovra::test::execute(conexao.get(), "CREATE TABLE test_standby (id INT)");

  stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  velk::log::v6::capturing::clear();
  const auto e = entrada(settings, antigo.name(), database_type::data);
  tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_EQ(s.size(), 2u) << pilha(s);
  EXPECT_STREQ(s.get_category().name(), "tovra-db-info-result_category");
  EXPECT_EQ(s.get_value(), 8);
  const auto& argumentos = s.get_argument_range();
  ASSERT_GE(argumentos.size(), 6u);
  EXPECT_EQ(argumentos[0].get_value(), "data");
  EXPECT_EQ(argumentos[1].get_name(), "version");
  EXPECT_EQ(argumentos[1].get_value(), "10");
  EXPECT_EQ(argumentos[2].get_value(), "test_standby");
  EXPECT_EQ(consultar(antigo.name(), "SELECT versao_bd FROM meta_informacoes"), std::vector<std::string>{"9"});
  // Under it, the step, the statement and the database's error, and that
  // the next start tries again.
  const auto& abaixo = *std::next(s.begin());
  EXPECT_EQ(abaixo.get_value(), 21);
  EXPECT_STREQ(abaixo.get_message(),
               "Passo de atualização do banco não concluído; a próxima inicialização tentará de novo");
  EXPECT_NE(pilha(s).find("tovra-db-updater-result_category#21 tovra::configuration::database_type=data version=10 "
                          "statement=RENAME TABLE `test_standby` TO `standby` error_message="),
            std::string::npos)
      << pilha(s);
  EXPECT_NE(pilha(s).find("dbupdater_driver_code=1050"), std::string::npos) << pilha(s);

  std::vector<std::string> mensagens;
  for (const auto& record : velk::log::v6::capturing::get_records()) {
    mensagens.push_back(record.message);
  }
  EXPECT_EQ(mensagens, std::vector<std::string>{"Iniciando a atualização do banco data..."});
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
}

// A creation that cannot complete (a company table of another shape in the
// way of a foreign key) stops the start with the table, the statement and
// the database's error, and that the next start tries again; once the table
// is out of the way the next start completes the creation it finds.
TEST_F(UpdaterTest, AFailingCreationStopsTheStartAndTheNextStartCompletesIt) {
  tovra::test::fresh_database banco{"tovra_criacao"};
  tovra::test::execute(banco.connect().get(), "CREATE TABLE empresa (id INT NOT NULL PRIMARY KEY)");

  stack s;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
  auto mensagens = [] {
    std::vector<std::string> r;
    for (const auto& record : velk::log::v6::capturing::get_records()) r.push_back(record.message);
    velk::log::v6::capturing::clear();
    return r;
  };
  velk::log::v6::capturing::clear();
  const auto e = entrada(settings, banco.name(), database_type::data);
  tovra::db::updater::atualizar(database_type::data, banco.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_EQ(s.size(), 2u) << pilha(s);
  EXPECT_EQ(s.get_value(), 14);
  EXPECT_EQ(s.get_argument_range().at(1).get_value(), "configuracao");
  const auto& abaixo = *std::next(s.begin());
  EXPECT_EQ(abaixo.get_value(), 22);
  EXPECT_STREQ(abaixo.get_message(), "Criação do banco não concluída; a próxima inicialização tentará de novo");
  EXPECT_NE(pilha(s).find("tovra-db-updater-result_category#22 tovra::configuration::database_type=data "
                          "statement=CREATE TABLE IF NOT EXISTS `configuracao` ("),
            std::string::npos)
      << pilha(s);
  EXPECT_NE(pilha(s).find("dbupdater_driver_code=1005"), std::string::npos) << pilha(s);
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Retomando a criação do banco data..."});
  EXPECT_EQ(versao(banco.name(), database_type::data), 0u);

  tovra::test::execute(banco.connect().get(), "DROP TABLE empresa");
  s.reset();
  tovra::db::updater::atualizar(database_type::data, banco.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(mensagens(),
            (std::vector<std::string>{"Retomando a criação do banco data...", "Banco data criado com sucesso"}));
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
  EXPECT_EQ(versao(banco.name(), database_type::data), tovra::db::get_lastest_database_version(database_type::data));
  EXPECT_EQ(esquema(banco.name()), esquema_novo(database_type::data));
}

// A range stored twice before it had its unique key (two servers on two
// cluster nodes): the upgrade keeps the first stored of each, the earliest,
// the lowest id among equal times, and refuses a new copy afterwards.
TEST_F(UpdaterTest, DuplicateVoidedRangesKeepTheFirstStoredAndGetTheirKey) {
  tovra::test::fresh_database antigo{"tovra_faixas"};
  carregar(antigo, {"main_v19_base.sql", "main_v8_rows.sql"}, {{"@STANDBY@", "standby"}});
  auto conexao = antigo.connect();
  tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (19)");
  tovra::test::execute(conexao.get(),
                       "INSERT INTO empresa (id, cnpj, razao_social, idgrupo, uf, email) VALUES (2, "
                       "'11444777000161', 'Empresa Dois', 1, 'SP', 'dois@example.com')");
  // id, company, year, model, series, first, last, stored at.
  tovra::test::execute(conexao.get(),
                       "INSERT INTO inutilizacao (id, idempresa, ano, modelo, serie, numero_nota_inicial, "
                       "numero_nota_final, data_emissao) VALUES "
                       "(1, 1, 24, 55, 1, 10, 20, '2024-05-01 10:00:05'), (2, 1, 24, 55, 1, 10, 20, '2024-05-01 "
                       "10:00:05'), (3, 1, 24, 55, 1, 30, 40, '2024-05-01 10:00:07'), (4, 1, 24, 55, 1, 30, 40, "
                       "'2024-05-01 10:00:06'), (5, 1, 24, 55, 1, 30, 40, NULL), (6, 1, 25, 55, 1, 10, 20, "
                       "'2025-05-01 10:00:00'), (7, 1, 24, 65, 1, 10, 20, '2024-05-01 10:00:00'), (8, 1, 24, 55, 2, "
                       "10, 20, '2024-05-01 10:00:00'), (9, 1, 24, 55, 1, 10, 21, '2024-05-01 10:00:00'), (10, 2, 24, "
                       "55, 1, 10, 20, '2024-05-01 10:00:00'), (11, 1, 24, 55, 1, 10, 20, '2024-05-01 10:00:04')");

  stack s;
  const auto e = entrada(settings, antigo.name(), database_type::data);
  tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(consultar(antigo.name(), "SELECT GROUP_CONCAT(id ORDER BY id) FROM inutilizacao"),
            std::vector<std::string>{"4,6,7,8,9,10,11"});
  EXPECT_NE(mysql_query(conexao.get(),
                        "INSERT INTO inutilizacao (idempresa, ano, modelo, serie, numero_nota_inicial, "
                        "numero_nota_final) VALUES (1, 24, 55, 1, 10, 20)"),
            0);
  EXPECT_EQ(mysql_errno(conexao.get()), 1062u);
}

// Cancellations of IBS/CBS events sent before their numbers were kept went
// under the number of the event they cancel: the upgrade keeps each such
// number for its event, one accepted by the authority before one that was
// only sent, so that a cancellation sent again goes under it and a new one
// takes another.
TEST_F(UpdaterTest, CancellationsOfIbsCbsEventsKeepTheNumbersTheyWentUnder) {
  tovra::test::fresh_database antigo{"tovra_cancelamentos"};
  carregar(antigo, {"main_v19_base.sql", "main_v8_rows.sql"}, {{"@STANDBY@", "standby"}});
  auto conexao = antigo.connect();
  tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (19)");
  const std::string chave(44, '3');
  tovra::test::execute(conexao.get(),
                       "INSERT INTO documento_eletronico (idempresa, situacao, chave, modelo, serie, numero, "
                       "codigo_numerico_interno, tipo_emissao) VALUES (1, 8, '" +
                           chave + "', 55, 1, 1, 1, 1)");
  // Sequence number, cancellation sent at, its protocol.
  const char* linhas[][3] = {{"1", "'2025-05-01 10:00:00'", "'135250000000011'"},
                             {"2", "'2025-05-01 10:00:00'", "NULL"},
                             {"3", "NULL", "NULL"}};
  for (const char* tabela : {"consumo_pessoal", "perda_durante_transporte"})
    for (const auto& l : linhas)
      tovra::test::execute(conexao.get(), std::string("INSERT INTO ") + tabela +
                                              " (chave, numero_sequencial, id_empresa, data_emissao_autorizacao, "
                                              "protocolo_autorizacao, data_emissao_cancelamento, "
                                              "protocolo_cancelamento) VALUES ('" +
                                              chave + "', " + l[0] + ", 1, '2025-05-01 09:00:00', '135250000000001', " +
                                              l[1] + ", " + (std::string(tabela) == "consumo_pessoal" ? "NULL" : l[2]) +
                                              ")");

  stack s;
  const auto e = entrada(settings, antigo.name(), database_type::data);
  tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  // Number 1: the loss-during-transport event's accepted cancellation, not
  // the personal-consumption one's that was only sent; number 2: sent by
  // both, the first table's kept.
  EXPECT_EQ(consultar(antigo.name(),
                      "SELECT GROUP_CONCAT(CONCAT(numero_sequencial, ':', tipo_evento, ':', numero_sequencial_evento) "
                      "ORDER BY numero_sequencial) FROM sequencial_cancelamento_evento"),
            std::vector<std::string>{"1:112130:1,2:112130:2"});
}

// Standby intervals stored before they knew who set them keep their dates
// under origin 0; afterwards one company and service holds one interval per
// origin, never two of one. A certificate past the 64 KB of a BLOB fits.
TEST_F(UpdaterTest, StandbyIntervalsGetTheirOriginAndCertificatesALargerColumn) {
  tovra::test::fresh_database antigo{"tovra_origem"};
  carregar(antigo, {"main_v19_base.sql", "main_v8_rows.sql"}, {{"@STANDBY@", "standby"}});
  auto conexao = antigo.connect();
  tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (19)");
  tovra::test::execute(conexao.get(), "DELETE FROM standby");
  tovra::test::execute(conexao.get(),
                       "INSERT INTO standby (idempresa, servico, data_inicio, data_fim) VALUES (1, 1, "
                       "'2024-05-01 10:00:00', '2124-05-01 10:00:00')");

  stack s;
  const auto e = entrada(settings, antigo.name(), database_type::data);
  tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(consultar(antigo.name(), "SELECT CONCAT(servico, ' ', origem, ' ', data_fim) FROM standby"),
            std::vector<std::string>{"1 0 2124-05-01 10:00:00"});
  tovra::test::execute(conexao.get(),
                       "INSERT INTO standby (idempresa, servico, origem, data_inicio, data_fim) VALUES (1, 1, 2, "
                       "'2024-05-01 10:00:00', '2124-05-01 10:00:00')");
  EXPECT_NE(mysql_query(conexao.get(),
                        "INSERT INTO standby (idempresa, servico, origem, data_inicio, data_fim) VALUES (1, 1, 2, "
                        "NULL, NULL)"),
            0);
  EXPECT_EQ(mysql_errno(conexao.get()), 1062u);
  tovra::test::execute(conexao.get(),
                       "INSERT INTO certificado (idempresa, senha, dados_pkcs12) VALUES (1, 'x', REPEAT('x', 200000))");
  EXPECT_EQ(consultar(antigo.name(), "SELECT DISTINCT LENGTH(dados_pkcs12) FROM certificado"),
            std::vector<std::string>{"200000"});
}

// The index steps can run again over any part of themselves: run again
// whole from the version before them, or after one of what they add is
// gone, they leave the created shape. Step 29: the queues, the
// cancellation requests and the download's walk; step 30: the numbers
// without series, the voided ranges and the rejections waiting to be sent
// (a generated column, then its index); step 31: the queues' pending rows
// in id order and the voided ranges of a series. Every index goes in
// without a lock on its table, which the database refuses where it cannot.
TEST_F(UpdaterTest, TheIndexStepsRunAgainOverThemselves) {
  const auto novo = esquema_novo(database_type::data);
  tovra::test::fresh_database antigo{"tovra_indices"};
  carregar(antigo, {"main_v19_base.sql", "main_v8_rows.sql"}, {{"@STANDBY@", "standby"}});
  auto conexao = antigo.connect();
  tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (19)");
  const auto e = entrada(settings, antigo.name(), database_type::data);
  stack s;
  tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_TRUE(s.empty()) << pilha(s);
  const auto atualizado = esquema(antigo.name());
  struct caso {
    int desde;  // the version set back before the run
    const char* apagar;
  };
  const caso casos[] = {
      {28, ""},
      {28, "ALTER TABLE email DROP INDEX idx_email_chave"},
      {29, ""},
      {29, "ALTER TABLE inutilizacao DROP INDEX idx_inutilizacao_idempresa_numero"},
      {29, "ALTER TABLE rejeicao_nfe DROP INDEX idx_rejeicao_nfe_situacao_envio, DROP COLUMN situacao_envio"},
      {29, "ALTER TABLE rejeicao_nfe DROP INDEX idx_rejeicao_nfe_situacao_envio"},
      {28, "ALTER TABLE documento_eletronico DROP INDEX idx_documento_eletronico_idempresa_modelo_numero"},
      {30, ""},
      {30, "ALTER TABLE impressao DROP INDEX idx_impressao_idempresa_enviou_id"},
      {30, "ALTER TABLE inutilizacao DROP INDEX idx_inutilizacao_idempresa_modelo_serie"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.desde) + " " + c.apagar);
    if (*c.apagar != '\0') tovra::test::execute(conexao.get(), c.apagar);
    tovra::test::execute(conexao.get(), "UPDATE meta_informacoes SET versao_bd = " + std::to_string(c.desde));
    tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
    ASSERT_TRUE(s.empty()) << pilha(s);
    EXPECT_EQ(consultar(antigo.name(), "SELECT versao_bd FROM meta_informacoes"), std::vector<std::string>{"31"});
    EXPECT_EQ(esquema(antigo.name()), atualizado) << texto(menos(atualizado, esquema(antigo.name())));
  }
  for (const char* linha :
       {"index impressao.idx_impressao_idempresa_enviou_reivindicacao unique=0 (idempresa,enviou,data_reivindicacao)",
        "index email.idx_email_idempresa_enviado_reivindicacao unique=0 (idempresa,enviado,data_reivindicacao)",
        "index email.idx_email_chave unique=0 (chave)",
        "index pedido_cancelamento.idx_pedido_cancelamento_data_resposta unique=0 (data_resposta)",
        "index documento_eletronico.idx_documento_eletronico_idempresa_modelo_chave unique=0 (idempresa,modelo,chave)",
        "index documento_eletronico.idx_documento_eletronico_idempresa_modelo_numero unique=0 "
        "(idempresa,modelo,numero)",
        "index inutilizacao.idx_inutilizacao_idempresa_data_emissao unique=0 (idempresa,data_emissao)",
        "index inutilizacao.idx_inutilizacao_idempresa_numero unique=0 (idempresa,numero_nota_inicial)",
        "index rejeicao_nfe.idx_rejeicao_nfe_situacao_envio unique=0 (situacao_envio,data_atualizacao_registro)",
        "index email.idx_email_idempresa_enviado_id unique=0 (idempresa,enviado,id)",
        "index impressao.idx_impressao_idempresa_enviou_id unique=0 (idempresa,enviou,id)",
        "index inutilizacao.idx_inutilizacao_idempresa_modelo_serie unique=0 "
        "(idempresa,modelo,serie,numero_nota_inicial)",
        "column rejeicao_nfe.situacao_envio #14 tinyint(3) unsigned YES default=NULL VIRTUAL GENERATED \\N as case "
        "when `versao_registro_enviado` is null then 0 when `versao_registro_enviado` <> `versao_registro` then 1 "
        "end"}) {
    EXPECT_EQ(atualizado.count(linha), 1u) << linha;
    EXPECT_EQ(novo.count(linha), 1u) << linha;
  }
}

// The XML step 10 (the token of a document XML row's write) runs again
// over itself: from the version before it, with its column added or gone,
// it leaves the created shape, and a stored request stays with no token.
TEST_F(UpdaterTest, TheXmlWriteTokenStepRunsAgainOverItself) {
  const auto novo = esquema_novo(database_type::xml);
  tovra::test::fresh_database antigo{"tovra_token"};
  carregar(antigo, {"xml_v8.sql"});
  auto conexao = antigo.connect();
  const auto e = entrada(settings, antigo.name(), database_type::xml);
  for (const char* apagar : {"", "", "ALTER TABLE doce_xml DROP COLUMN token_gravacao"}) {
    SCOPED_TRACE(apagar);
    if (*apagar != '\0') tovra::test::execute(conexao.get(), apagar);
    stack s;
    tovra::db::updater::atualizar(database_type::xml, antigo.name(), tovra::db::updater::montar_url(e, s), s);
    ASSERT_TRUE(s.empty()) << pilha(s);
    EXPECT_EQ(consultar(antigo.name(), "SELECT versao_bd FROM meta_informacoes"), std::vector<std::string>{"10"});
    EXPECT_EQ(esquema(antigo.name()), novo) << texto(menos(novo, esquema(antigo.name())));
    EXPECT_EQ(consultar(antigo.name(), "SELECT xml_envio_autorizacao, token_gravacao FROM doce_xml"),
              std::vector<std::string>{"<NFe/>|\\N"});
    tovra::test::execute(conexao.get(), "UPDATE meta_informacoes SET versao_bd = 9");
  }
}

TEST_F(UpdaterTest, AMissingCertificateFileStopsTheMigrationNamingTheFile) {
  tovra::test::temp_dir vazio{"tovra-sem-certificados"};
  tovra::test::fresh_database antigo{"tovra_sem_cert"};
  carregar(antigo, {"main_v7_base.sql", "main_v7_rows.sql"}, {{"@CERT_DIR@", vazio.path().string()}});
  auto conexao = antigo.connect();
  tovra::test::execute(conexao.get(), "INSERT INTO meta_informacoes VALUES (7)");

  stack s;
  const auto e = entrada(settings, antigo.name(), database_type::data);
  tovra::db::updater::atualizar(database_type::data, antigo.name(), tovra::db::updater::montar_url(e, s), s);
  ASSERT_EQ(s.size(), 2u) << pilha(s);
  EXPECT_EQ(s.get_value(), 10);
  EXPECT_EQ(pilha(s),
            "tovra-db-info-result_category#10 tovra::configuration::database_type=data version=8 "
            "file_name=" +
                (vazio / "um.pfx").string() +
                "\ntovra-db-updater-result_category#21 tovra::configuration::database_type=data version=8\n");
  EXPECT_EQ(consultar(antigo.name(), "SELECT versao_bd FROM meta_informacoes"), std::vector<std::string>{"7"});
}

TEST_F(UpdaterTest, RefusesVersionsItCannotUpgradeAndVerifiesWithoutChanging) {
  struct caso {
    database_type tipo;
    const char* preparo;  // statements; "" for an empty database
    int codigo_atualizar;
    int codigo_verificar;
    const char* versao;  // `current version` argument, when the code has it
  };
  const caso casos[] = {
      {database_type::data,
       "CREATE TABLE meta_informacoes (versao_bd BIGINT UNSIGNED NOT NULL PRIMARY KEY);INSERT INTO "
       "meta_informacoes VALUES (0)",
       10, 12, "0"},
      {database_type::data,
       "CREATE TABLE meta_informacoes (versao_bd BIGINT UNSIGNED NOT NULL PRIMARY KEY);INSERT INTO "
       "meta_informacoes VALUES (32)",
       11, 11, "32"},
      {database_type::xml,
       "CREATE TABLE meta_informacoes (versao_bd BIGINT UNSIGNED NOT NULL PRIMARY KEY);CREATE TABLE t (i INT)", 9, 9,
       nullptr},
      {database_type::data, "CREATE TABLE t (i INT)", 8, 20, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.preparo);
    tovra::test::fresh_database banco{"tovra_recusa"};
    auto conexao = banco.connect();
    std::string preparo = c.preparo;
    for (std::size_t p; (p = preparo.find(';')) != std::string::npos; preparo = preparo.substr(p + 1)) {
      tovra::test::execute(conexao.get(), preparo.substr(0, p));
    }
    tovra::test::execute(conexao.get(), preparo);

    const auto e = entrada(settings, banco.name(), c.tipo);
    stack s;
    EXPECT_TRUE(tovra::db::updater::verificar(e, s).isEmpty());
    ASSERT_EQ(s.size(), 1u) << pilha(s);
    EXPECT_EQ(s.get_value(), c.codigo_verificar) << pilha(s);
    if (c.versao != nullptr) {
      EXPECT_EQ(s.get_argument_range().at(1).get_value(), c.versao);
      EXPECT_EQ(s.get_argument_range().at(2).get_value(), c.tipo == database_type::data ? "31" : "9");
    }

    s.reset();
    const auto antes = esquema(banco.name());
    tovra::db::updater::atualizar(c.tipo, banco.name(), tovra::db::updater::montar_url(e, s), s);
    ASSERT_EQ(s.size(), 1u) << pilha(s);
    EXPECT_EQ(s.get_value(), c.codigo_atualizar) << pilha(s);
    if (c.codigo_atualizar == 8) {
      EXPECT_EQ(s.get_argument_range().at(4).get_value(), "1146");
    } else {
      EXPECT_EQ(esquema(banco.name()), antes);
    }
  }
}

TEST_F(UpdaterTest, ConnectionAndConfigurationFailures) {
  stack s;
  // Unknown database: verificar names it; unreachable server: code 4.
  auto e = entrada(settings, "tovra_nao_existe_verificar", database_type::data);
  EXPECT_TRUE(tovra::db::updater::verificar(e, s).isEmpty());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.get_value(), 5);
  EXPECT_EQ(s.get_argument_range().at(1).get_value(), "tovra_nao_existe_verificar");

  s.reset();
  auto fechado = e;
  fechado.set_port(1);
  EXPECT_TRUE(tovra::db::updater::verificar(fechado, s).isEmpty());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.get_value(), 4);

  // An empty password is refused before any connection; a failing main
  // database leaves the XML database untouched.
  tovra::test::fresh_database xml{"tovra_intocado"};
  tovra::configuration::type::database configuracao;
  auto sem_senha = e;
  sem_senha.set_password("");
  configuracao.set_main_database(sem_senha);
  configuracao.set_xml_database(entrada(settings, xml.name(), database_type::xml));
  s.reset();
  const auto urls = tovra::db::updater::atualizar_todos(configuracao, s);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s.get_value(), 3);
  EXPECT_EQ(s.get_argument_range().at(0).get_value(), "data");
  EXPECT_TRUE(urls.principal.isEmpty());
  EXPECT_TRUE(urls.xml.isEmpty());
  EXPECT_TRUE(consultar(xml.name(), "SHOW TABLES").empty());
}

TEST_F(UpdaterTest, DatabaseNamesAreQuotedIdentifiers) {
  tovra::test::fresh_database reserva{"tovra_crase"};
  const std::string nome = reserva.name() + "`x";
  auto admin = tovra::test::admin_connection();
  stack s;
  const auto e = entrada(settings, nome, database_type::xml);
  tovra::db::updater::atualizar(database_type::xml, nome, tovra::db::updater::montar_url(e, s), s);
  EXPECT_TRUE(s.empty()) << pilha(s);
  EXPECT_EQ(tovra::db::updater::verificar(e, s).path().toStdString(), "/" + nome);
  EXPECT_TRUE(s.empty()) << pilha(s);
  tovra::test::execute(admin.get(), "DROP DATABASE `" + reserva.name() + "``x`");
}

}  // namespace
