#include <gtest/gtest.h>

#include <csignal>

#include "programa_e2e.h"

using namespace tovra::test::programa;
using tovra::test::process_options;
using tovra::test::process_result;

TEST(programa_e2e, command_line_table) {
  struct caso {
    std::vector<std::string> argumentos;
    int status;
    bool banner;
    std::string erro;
  };
  const caso casos[] = {
      {{"--help"}, 0, false, ""},
      {{"-h"}, 0, false, ""},
      {{"help"}, 0, false, ""},
      {{"-help"}, 0, false, ""},
      {{"--help=x"}, 0, false, ""},
      {{"--version"}, 0, true, ""},
      {{"version"}, 0, true, ""},
      {{"--daemon", "--version"}, 0, true, ""},
      {{"--version", "--daemon"}, 0, true, ""},
      {{"-d"}, 1, false, "Argumento inválido: d\n"},
      {{"--deamon"}, 1, false, "Argumento inválido: deamon\n"},
      {{"--foo=bar"}, 1, false, "Argumento inválido: foo=bar\n"},
      {{"--"}, 1, false, "Argumento inválido: \n"},
      {{"-"}, 1, false, "Argumento inválido: \n"},
      {{"daemon", "x"}, 1, false, "Argumento inválido: x\n"},
  };
  process_options o;
  o.env = {{"TOVRA_CONFIG_DIR", "/nao/existe"}};
  for (const auto& c : casos) {
    const std::string nome = c.argumentos.front();
    auto r = tovra::test::run_process(programa(), c.argumentos, o);
    ASSERT_TRUE(r.exited()) << nome;
    EXPECT_EQ(r.exit_code, c.status) << nome;
    EXPECT_EQ(r.err, c.erro) << nome;
    if (c.banner) {
      EXPECT_TRUE(r.out.starts_with("Servidor TOVRA 2.13.1\nDependências:\n    velk-base.............: ")) << r.out;
      EXPECT_NE(r.out.find("\n    velk-erp..............: "), std::string::npos);
      EXPECT_NE(r.out.find(", compilação: 10.0.1\n"), std::string::npos);
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 8) << nome;
    } else {
      EXPECT_EQ(r.out, uso) << nome;
    }
  }
}

TEST(programa_e2e, missing_start_up_files_end_with_1) {
  {
    configuracao cfg("[\"console\"]", "log.json");
    auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Arquivo não encontrado: " + (cfg / "log.json").string() + "\n");
  }
  {
    configuracao cfg("[\"console\"]", "uf.json");
    auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "Arquivo não encontrado: " + (cfg / "uf.json").string() + "\nFalha ao inicializar configurações\n");
  }
  {
    configuracao cfg;
    gravar(cfg / "log.json", R"({"version": 1, "kind": "log", "backends": ["papel"], "rules": {}})");
    auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.starts_with("Falha ao carregar configurações do arquivo " + (cfg / "log.json").string() + ": "))
        << r.err;
  }
}

TEST(programa_e2e, started_as_tovra_canc_runs_the_cancellation_mode) {
  configuracao cfg("[\"console\"]", "database.json");
  auto canc = tovra::test::run_process(programa("tovra-canc"), {}, cfg.opcoes());
  EXPECT_EQ(canc.exit_code, 1);
  EXPECT_NE(canc.err.find("tovra.canc.serverservice: Inicializando as dependências..."), std::string::npos) << canc.err;
  EXPECT_NE(canc.err.find("tovra.canc.serverservice: Falha ao ler arquivo de configuração do banco de dados"),
            std::string::npos)
      << canc.err;
  EXPECT_EQ(canc.err.find("TOVRA iniciado com sucesso"), std::string::npos);
  EXPECT_EQ(canc.err.find("Finalizando o TovraCanc"), std::string::npos);
}

// The daemon's report files, in a folder of this test's own
// (TOVRA_DAEMON_LOG_DIR) so that no earlier run's files, of whatever user,
// decide the outcome.
class daemon_sysv {
 public:
  process_options opcoes(const configuracao& cfg) const {
    auto o = cfg.opcoes();
    o.unset.clear();
    o.env.emplace_back("TOVRA_DAEMON_TYPE", "sysv");
    o.env.emplace_back("TOVRA_DAEMON_LOG_DIR", dir_.path().string());
    return o;
  }
  fs::path saida() const { return dir_ / "tovra_stdout.log"; }
  fs::path erro() const { return dir_ / "tovra_stderr.log"; }

 private:
  tovra::test::temp_dir dir_{"tovra-daemon"};
};

TEST(programa_e2e, sysv_daemon_report_and_log_files) {
  // Set up: the starting process ends with 0 and says nothing; the daemon
  // goes on alone and fails on the missing uf.json, into its error file.
  {
    daemon_sysv d;
    configuracao cfg("[]", "uf.json");
    auto r = tovra::test::run_process(programa(), {"--daemon"}, d.opcoes(cfg));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(esperar([&] { return ler(d.erro()).find("Falha ao inicializar configurações") != std::string::npos; }))
        << ler(d.erro());
    EXPECT_EQ(ler(d.erro()),
              "Arquivo não encontrado: " + (cfg / "uf.json").string() + "\nFalha ao inicializar configurações\n");
    struct stat info {};
    ASSERT_EQ(::stat(d.erro().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_uid, ::geteuid());
  }

  // A log file that is a symbolic link is refused, not followed.
  {
    daemon_sysv d;
    const fs::path alvo = d.saida().parent_path() / "alvo_nao_seguido";
    fs::create_symlink(alvo, d.saida());
    auto r = tovra::test::run_process(programa(), {"--daemon"}, d.opcoes(configuracao("[]")));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Child message: open (stdout): Too many levels of symbolic links\n");
    EXPECT_FALSE(fs::exists(alvo));
  }

  // Something other than a regular file there is named and left alone.
  {
    daemon_sysv d;
    fs::create_directory(d.erro());
    auto r = tovra::test::run_process(programa(), {"--daemon"}, d.opcoes(configuracao("[]")));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "Child message: open (stderr): " + d.erro().string() + " is not a regular file; it is left as it is\n");
    EXPECT_TRUE(fs::is_directory(d.erro()));
  }
}

// Another user's file at the report name is refused with a line naming it,
// and left as it was.
TEST(programa_e2e, sysv_daemon_refuses_another_users_log_file) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  daemon_sysv d;
  gravar(d.saida(), "de outro");
  ASSERT_EQ(::chown(d.saida().c_str(), 65534, 65534), 0);
  auto r = tovra::test::run_process(programa(), {"--daemon"}, d.opcoes(configuracao("[]")));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Child message: open (stdout): " + d.saida().string() +
                       " belongs to another user (uid 65534); it is left as it is\n");
  EXPECT_EQ(ler(d.saida()), "de outro");
}

TEST(programa_e2e, log_json_rules_filter_by_category) {
  struct caso {
    const char* regras;
    bool banner;
    bool dependencias;
    bool erro_banco;
  };
  constexpr caso casos[] = {
      {"{}", true, true, true},
      {R"({"tovra": "warning"})", false, false, true},
      {R"({"tovra": "warning", "tovra.initializerserversettings": "critical"})", false, false, false},
      {R"({"tovra.dfe.serverservice": "error"})", true, false, true},
  };
  for (const auto& c : casos) {
    configuracao cfg;
    gravar(cfg / "log.json",
           std::string(R"({"version": 1, "kind": "log", "backends": [], "rules": )") + c.regras + "}");
    // A database nobody listens on ends the start-up right after the first loaders.
    gravar(
        cfg / "database.json",
        R"({"version": 1, "kind": "database", "main_database": {"host": "127.0.0.1", "port": 1, "name": "n", "user": "u", "password": "cA=="}, "xml_database": {"host": "127.0.0.1", "port": 1, "name": "x", "user": "u", "password": "cA=="}})");
    auto r = tovra::test::run_process(programa(), {}, cfg.opcoes());
    EXPECT_EQ(r.exit_code, 1) << c.regras;
    EXPECT_EQ(r.err.find("[information] tovra: Servidor TOVRA 2.13.1") != std::string::npos, c.banner) << c.regras;
    EXPECT_EQ(r.err.find("tovra.dfe.serverservice: Inicializando as dependências...") != std::string::npos,
              c.dependencias)
        << c.regras;
    EXPECT_EQ(
        r.err.find("[error] tovra.initializerserversettings: Falha ao validar os bancos de dados") != std::string::npos,
        c.erro_banco)
        << c.regras << "\n"
        << r.err;
  }
}
