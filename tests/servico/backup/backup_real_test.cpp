#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ambiente.h"
#include "configuration/database_type.h"
#include "db/updater.h"
#include "servico/backup/execucao.h"
#include "servico/backup/operacoes.h"
#include "sql/database.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tovra::test::backup {
namespace {

namespace fs = std::filesystem;
namespace bk = app::backup;
using velk::core::v6::result::stack;

// A password with every quoting character of the option file and of SQL.
const std::string senha_usuario = "s\"e'n\\h a#;$x";

std::string literal_sql(const std::string& texto) {
  std::string out = "'";
  for (const char c : texto) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

std::vector<std::string> linhas_de(const std::string& texto) {
  std::vector<std::string> out;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

class BackupReal : public testing::Test {
 protected:
  void SetUp() override {
    for (auto* base : {&principal, &xml}) {
      TOVRA::Sql::Database db;
      stack s;
      ASSERT_TRUE(db.open(sql_url(*base), s)) << s.get_message();
      db::updater::criar(
          db, base == &principal ? configuration::database_type::data : configuration::database_type::xml, s);
      ASSERT_FALSE(s.failed()) << s.get_message();
    }
    auto c = principal.connect();
    execute(c.get(), "INSERT INTO grupo (id, codigo, nome, token) VALUES (1, 7, 'g', 't')");
    execute(c.get(),
            "INSERT INTO empresa (id, cnpj, razao_social, idgrupo, uf, email) VALUES "
            "(1, '11222333000181', 'EMPRESA ÁÉ', 1, 'SP', ''), (2, '11222333000262', 'FILIAL', 1, 'RJ', 'f@x')");
    execute(c.get(),
            "INSERT INTO configuracao (idempresa, modo_emissao, versao_documento, fuso_horario, ambiente) "
            "VALUES (1, 1, 2, -10800, 2), (2, 5, 1, 0, 1)");

    auto admin = admin_connection();
    execute(admin.get(), "DROP USER IF EXISTS '" + usuario + "'@'%'");
    execute(admin.get(), "CREATE USER '" + usuario + "'@'%' IDENTIFIED BY " + literal_sql(senha_usuario));
    for (auto* base : {&principal, &xml})
      execute(admin.get(), "GRANT SELECT, LOCK TABLES, SHOW VIEW, TRIGGER, EVENT ON `" + base->name() + "`.* TO '" +
                               usuario + "'@'%'");

    ::chmod(destino.path().c_str(), 0700);
    gravar_backup_json(destino.path().string(), {});
    gravar_database_json(bancos(senha_usuario));
    bk::definir_limites_backup({});
    capturar(true);
  }
  void TearDown() override {
    capturar(false);
    auto admin = admin_connection();
    execute(admin.get(), "DROP USER IF EXISTS '" + usuario + "'@'%'");
  }

  configuration::type::database bancos(const std::string& senha) const {
    configuration::type::database_connection p;
    p.set_host(principal.host());
    p.set_port(principal.port());
    p.set_user(usuario);
    p.set_password(senha);
    p.set_name(principal.name());
    auto x = p;
    x.set_name(xml.name());
    x.set_database_type(configuration::database_type::xml);
    configuration::type::database d;
    d.set_main_database(p);
    d.set_xml_database(x);
    return d;
  }

  static std::string consulta(const fresh_database& base, const std::string& sql) {
    TOVRA::Sql::Database db;
    stack s;
    EXPECT_TRUE(db.open(sql_url(base), s));
    auto r = db.exec(QString::fromStdString(sql), s);
    EXPECT_FALSE(s.failed()) << s.get_message();
    if (!r.next(s)) return {};
    return r.row().value(std::size_t{0}).toString().toStdString();
  }

  fresh_database principal{"tovra_bk"};
  fresh_database xml{"tovra_bkx"};
  const std::string usuario = "tovra_bk_" + std::to_string(::getpid());
  temp_dir destino{"tovra-destino-real"};
};

TEST_F(BackupReal, ArchiveHoldsBothDumpsThatRestoreTheRows) {
  const auto antes = bk::agora_local();
  const auto resposta = app::servico::backup();
  const auto depois = bk::agora_local();
  ASSERT_TRUE(resposta.sucesso) << resposta.mensagem;
  EXPECT_EQ(resposta.mensagem, "Backup realizado com sucesso");

  // Named after the minute of the run, mode 0600, alone in the directory.
  fs::path arquivo = destino / bk::nome_arquivo_backup(antes);
  if (!fs::exists(arquivo)) arquivo = destino / bk::nome_arquivo_backup(depois);
  ASSERT_TRUE(fs::exists(arquivo));
  struct stat info {};
  ASSERT_EQ(::stat(arquivo.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(destino.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(temporarios("tovra-backup-").empty());
  EXPECT_TRUE(temporarios("tovra-mysqldump-").empty());
  EXPECT_EQ(linhas("Backup do banco " + principal.name() + " finalizado com sucesso").size(), 1u);
  EXPECT_EQ(linhas("Backup do banco " + xml.name() + " finalizado com sucesso").size(), 1u);

  // Both dumps at the archive's top level, each with its trailer.
  auto lista = run_process("unzip", {"-Z1", arquivo.string()});
  ASSERT_TRUE(lista.succeeded()) << lista.err;
  auto nomes = linhas_de(lista.out);
  std::sort(nomes.begin(), nomes.end());
  std::vector<std::string> esperados{principal.name(), xml.name()};
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(nomes, esperados);
  std::string dump_principal;
  for (const auto& nome : esperados) {
    auto conteudo = run_process("unzip", {"-p", arquivo.string(), nome});
    ASSERT_TRUE(conteudo.succeeded()) << conteudo.err;
    bool trailer = false;
    for (const auto& l : linhas_de(conteudo.out)) trailer = trailer || l.find("Dump completed") != std::string::npos;
    EXPECT_TRUE(trailer) << nome;
    if (nome == principal.name()) dump_principal = conteudo.out;
  }

  // Restored into a fresh database, the dump gives the same rows.
  fresh_database restaurada("tovra_bkr");
  const auto& ajustes = restaurada.settings();
  process_options opcoes;
  opcoes.input = dump_principal;
  opcoes.env = {{"MYSQL_PWD", ajustes.password}};
  opcoes.timeout = std::chrono::seconds(120);
  auto cliente = run_process(
      "mariadb",
      {"--no-defaults", "-h", ajustes.host, "-P", std::to_string(ajustes.port), "-u", ajustes.user, restaurada.name()},
      opcoes);
  ASSERT_TRUE(cliente.succeeded()) << cliente.err;
  for (const char* sql :
       {"SELECT GROUP_CONCAT(CONCAT_WS('|', id, cnpj, razao_social, idgrupo, uf, email) ORDER BY id) FROM empresa",
        "SELECT GROUP_CONCAT(CONCAT_WS('|', idempresa, modo_emissao, versao_documento, fuso_horario, ambiente) "
        "ORDER BY idempresa) FROM configuracao",
        "SELECT GROUP_CONCAT(CONCAT_WS('|', codigo, nome, token)) FROM grupo", "SELECT versao_bd FROM meta_informacoes",
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE()"}) {
    EXPECT_EQ(consulta(restaurada, sql), consulta(principal, sql)) << sql;
  }
  EXPECT_NE(consulta(restaurada, "SELECT razao_social FROM empresa WHERE id = 1"), "");
}

TEST_F(BackupReal, WrongPasswordIsAFailedDump) {
  gravar_database_json(bancos("errada"));
  const auto resposta = app::servico::backup();
  EXPECT_FALSE(resposta.sucesso);
  EXPECT_EQ(resposta.mensagem, "Não foi possível executar o backup do " + principal.name());
  const auto l = linhas("Processo `mysqldump` finalizado com erros");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(campo(l[0], "error_code"), "0");
  EXPECT_TRUE(fs::is_empty(destino.path()));
  EXPECT_EQ(linhas("Não foi possível executar o backup do " + principal.name()).size(), 1u);
}

}  // namespace
}  // namespace tovra::test::backup
