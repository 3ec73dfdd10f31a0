// The exporter binary as a subprocess.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/mariadb.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "velk/configuration/util.h"

namespace {

using tovra::test::process_options;
using tovra::test::run_process;

std::string binario() { return (tovra::test::binary_dir() / "src/rejeicoes/tovra-rejeicoes").string(); }

void escrever(const std::filesystem::path& p, const std::string& texto) { tovra::test::write_file(p, texto); }

TEST(ProgramaExportador, CommandLine) {
  struct caso {
    std::vector<std::string> args;
    int status;
    const char* saida;
    const char* erro;
  };
  const caso casos[] = {
      {{"--version"}, 0, "Exportador de rejeições do Tovra 2.13.1\nDependências:\n    velk-base....: ", ""},
      {{"--daemon", "--version"}, 0, "Exportador de rejeições do Tovra 2.13.1\n", ""},
      {{"x", "--version"}, 1, "", "Argumento inválido: x\n"},
      {{"--help"}, 1, "", "Argumento inválido: --help\n"},
  };
  for (const auto& c : casos) {
    auto r = run_process(binario(), c.args);
    EXPECT_EQ(r.exit_code, c.status) << c.args[0];
    EXPECT_TRUE(r.out.starts_with(c.saida)) << r.out;
    EXPECT_EQ(r.err, c.erro);
  }
}

TEST(ProgramaExportador, MissingLogConfiguration) {
  tovra::test::temp_dir etc;
  process_options o;
  o.env = {{"TOVRA_CONFIG_DIR", etc.path().string()}};
  auto r = run_process(binario(), {}, o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "Falha ao inicializar o sistema de log\n");
}

class ProgramaComBanco : public testing::Test {
 protected:
  void SetUp() override {
    const auto& st = tovra::test::test_db_settings();
    auto admin = tovra::test::admin_connection();
    tovra::test::execute(admin.get(), "CREATE TABLE `" + fresh.name() +
                                          "`.meta_informacoes (versao_bd BIGINT UNSIGNED NOT NULL PRIMARY KEY)");
    escrever(etc / "log.json", R"({"version": 1, "kind": "log", "backends": [], "rules": {}})");
    std::string conexao = R"({"host": ")" + st.host + R"(", "port": )" + std::to_string(st.port) + R"(, "name": ")" +
                          fresh.name() + R"(", "user": ")" + st.user + R"(", "password": ")" +
                          velk::configuration::v5::util::encode(st.password) + R"("})";
    escrever(etc / "database.json", R"({"version": 1, "kind": "database", "main_database": )" + conexao +
                                        R"(, "xml_database": )" + conexao + "}");
    escrever(
        etc / "api_url.json",
        R"({"version": 1, "kind": "xml_exporter_api_url", "url": "http://127.0.0.1:9/quiloben/api/11222333000181/rejeicoes"})");
    escrever(etc / "api_authorization.json",
             R"({"version": 1, "kind": "xml_exporter_api_authorization", "authorization": "segredo"})");
    opcoes.env = {{"TOVRA_CONFIG_DIR", etc.path().string()}};
  }

  void versao(int v) {
    auto admin = tovra::test::admin_connection();
    tovra::test::execute(admin.get(), "DELETE FROM `" + fresh.name() + "`.meta_informacoes");
    tovra::test::execute(admin.get(),
                         "INSERT INTO `" + fresh.name() + "`.meta_informacoes VALUES (" + std::to_string(v) + ")");
  }

  tovra::test::fresh_database fresh{"tovra_prog"};
  tovra::test::temp_dir etc;
  process_options opcoes;
};

TEST_F(ProgramaComBanco, ADatabaseOneVersionBehindStopsTheStart) {
  versao(24);
  auto r = run_process(binario(), {}, opcoes);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Conectando ao banco de dados..."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Falha ao verificar a versão o banco de dados principal"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Inicialização concluida"), std::string::npos);
}

TEST_F(ProgramaComBanco, SigtermDuringTheSleepEndsInOrder) {
  versao(31);
  tovra::test::background_process p(binario(), {}, opcoes);
  auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.err_so_far().find("Inicialização concluida") == std::string::npos &&
         std::chrono::steady_clock::now() < limite && p.running())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(p.err_so_far().find("Inicialização concluida"), std::string::npos) << p.err_so_far();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(p.send_signal(SIGTERM));
  auto r = p.wait(std::chrono::seconds(5));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("Finalizando..."), std::string::npos);
  EXPECT_NE(r.err.find("Finalizado"), std::string::npos);
  EXPECT_EQ(r.err.find("segredo"), std::string::npos);
}

}  // namespace

namespace {

TEST(ProgramaExportador, DaemonAppendsToItsOwnFiles) {
  // A report folder of this test's own, never the shared fixed names.
  tovra::test::temp_dir relatos;
  const std::filesystem::path erro = relatos / "tovra-rejeicoes_stderr.log";
  tovra::test::write_file(erro, "antes\n", 0640);
  tovra::test::temp_dir etc;
  process_options o;
  o.env = {{"TOVRA_CONFIG_DIR", etc.path().string()},
           {"TOVRA_DAEMON_TYPE", "sysv"},
           {"TOVRA_DAEMON_LOG_DIR", relatos.path().string()}};
  auto r = run_process(binario(), {"--daemon"}, o);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string conteudo;
  for (int i = 0; i < 100 && conteudo.find("Falha") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(erro);
    conteudo.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(conteudo, "antes\nFalha ao inicializar o sistema de log\n");
}

}  // namespace
