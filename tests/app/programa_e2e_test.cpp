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

// The daemon's streams go to fixed files in /tmp, so every case that
// daemonises is in this one test (ctest runs tests of a program in parallel).
TEST(programa_e2e, sysv_daemon_report_and_log_files) {
  const fs::path saida = "/tmp/tovra_stdout.log";
  const fs::path erro = "/tmp/tovra_stderr.log";
  auto limpar = [&] {
    fs::remove(saida);
    fs::remove(erro);
  };
  limpar();

  // Set up: the starting process ends with 0 and says nothing; the daemon
  // goes on alone and fails on the missing uf.json, into its error file.
  {
    configuracao cfg("[]", "uf.json");
    auto o = cfg.opcoes();
    o.unset.clear();
    o.env.emplace_back("TOVRA_DAEMON_TYPE", "sysv");
    auto r = tovra::test::run_process(programa(), {"--daemon"}, o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(esperar([&] { return ler(erro).find("Falha ao inicializar configurações") != std::string::npos; }))
        << ler(erro);
    EXPECT_EQ(ler(erro),
              "Arquivo não encontrado: " + (cfg / "uf.json").string() + "\nFalha ao inicializar configurações\n");
    struct stat info {};
    ASSERT_EQ(::stat(erro.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_uid, ::geteuid());
  }
  limpar();

  // A log file that is a symbolic link is refused, not followed.
  {
    fs::create_symlink("/tmp/tovra_alvo_nao_seguido", saida);
    configuracao cfg("[]");
    auto o = cfg.opcoes();
    o.unset.clear();
    o.env.emplace_back("TOVRA_DAEMON_TYPE", "sysv");
    auto r = tovra::test::run_process(programa(), {"--daemon"}, o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Child message: open (stdout): Too many levels of symbolic links\n");
    EXPECT_FALSE(fs::exists("/tmp/tovra_alvo_nao_seguido"));
  }
  limpar();

  // A log file of another user is refused and left as it was.
  {
    gravar(saida, "de outro");
    ASSERT_EQ(::chown(saida.c_str(), 65534, 65534), 0);
    configuracao cfg("[]");
    auto o = cfg.opcoes();
    o.unset.clear();
    o.env.emplace_back("TOVRA_DAEMON_TYPE", "sysv");
    auto r = tovra::test::run_process(programa(), {"--daemon"}, o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Child message: open (stdout): Operation not permitted\n");
    EXPECT_EQ(ler(saida), "de outro");
  }
  limpar();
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
