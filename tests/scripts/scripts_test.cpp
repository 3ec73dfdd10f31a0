#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

// The scripts answer --help with their usage and an unknown option with
// their usage and status 2, having done nothing else; scripts/dev-db makes
// its data directory with nothing of the caller's temporary folder, and an
// installation that fails prints what the installing server wrote.
namespace {

namespace fs = std::filesystem;
using tovra::test::process_options;
using tovra::test::run_process;
using namespace std::chrono_literals;

const char* const scripts[] = {"bench", "dev-db", "dev-galera", "format", "install-deps", "run", "test"};

TEST(scripts, ajuda_e_opcao_desconhecida_dao_o_uso) {
  // A copy of the scripts in a tree of their own: whatever one would do
  // besides answering is done there, and seen.
  tovra::test::temp_dir arvore("tovra-scripts");
  fs::create_directories(arvore / "scripts");
  for (const char* s : scripts) fs::copy_file(tovra::test::source_dir() / "scripts" / s, arvore / "scripts" / s);
  fs::copy_file(tovra::test::source_dir() / "scripts/debian-packages.txt", arvore / "scripts/debian-packages.txt");
  for (const char* s : scripts) {
    SCOPED_TRACE(s);
    const std::string uso = std::string("usage: scripts/") + s;
    process_options o;
    o.working_directory = arvore.path();
    o.unset = {"TOVRA_DB_DIR", "TOVRA_GALERA_DIR"};
    o.timeout = 20s;
    const auto ajuda = run_process((arvore / "scripts" / s).string(), {"--help"}, o);
    EXPECT_EQ(ajuda.exit_code, 0) << ajuda.err;
    EXPECT_EQ(ajuda.out.rfind(uso, 0), 0u) << ajuda.out;
    EXPECT_GT(ajuda.out.size(), uso.size() + 40) << "a usage line and nothing about it: " << ajuda.out;
    EXPECT_EQ(ajuda.err, "");
    const auto desconhecida = run_process((arvore / "scripts" / s).string(), {"--nenhuma"}, o);
    EXPECT_EQ(desconhecida.exit_code, 2) << desconhecida.err;
    EXPECT_EQ(desconhecida.out, "");
    EXPECT_NE(desconhecida.err.find("--nenhuma"), std::string::npos) << desconhecida.err;
    EXPECT_NE(desconhecida.err.find(uso), std::string::npos) << desconhecida.err;
  }
  EXPECT_FALSE(fs::exists(arvore / "build")) << "a script built, started or made something";
}

bool instalador() { return ::access("/usr/bin/mariadb-install-db", X_OK) == 0; }

tovra::test::process_result dev_db(const fs::path& pasta, const std::string& comando,
                                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
  process_options o;
  o.env = {{"TOVRA_DB_DIR", pasta.string()}};
  o.env.insert(o.env.end(), env.begin(), env.end());
  o.timeout = 120s;
  return run_process((tovra::test::source_dir() / "scripts/dev-db").string(), {comando}, o);
}

// A mariadbd that starts removes every temporary table file ("#sql...") in
// its temporary folder: an installation working in the caller's (TMPDIR,
// shared by every database made at the same time) lost its own files to
// another database starting beside it. Made with a TMPDIR that is not even
// a folder, the data directory is made and its server starts.
TEST(dev_db, instala_sem_a_pasta_temporaria_de_quem_chama) {
  if (!instalador()) GTEST_SKIP() << "mariadb-install-db (mariadb-server) is not installed";
  tovra::test::temp_dir raiz("tovra-dev-db");
  tovra::test::write_file(raiz / "nao-e-pasta", "");
  const auto inicio = dev_db(raiz / "db", "start", {{"TMPDIR", (raiz / "nao-e-pasta").string()}});
  EXPECT_TRUE(inicio.succeeded()) << inicio.err;
  EXPECT_TRUE(dev_db(raiz / "db", "env").succeeded());
  const auto fim = dev_db(raiz / "db", "stop");
  EXPECT_TRUE(fim.succeeded()) << fim.err;
}

// The lines worth reading of a failed installation are the server's, which
// mariadb-install-db follows with thirty lines of advice.
TEST(dev_db, instalacao_que_falha_mostra_o_que_o_servidor_escreveu) {
  if (!instalador()) GTEST_SKIP() << "mariadb-install-db (mariadb-server) is not installed";
  tovra::test::temp_dir raiz("tovra-dev-db");
  tovra::test::write_file(raiz / "servidor",
                          "#!/bin/sh\ncat >/dev/null\necho '[ERROR] InnoDB: a failure of the installing server' >&2\n"
                          "exit 1\n",
                          0700);
  const auto r = dev_db(raiz / "db", "start", {{"MYSQLD_BOOTSTRAP", (raiz / "servidor").string()}});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("[ERROR] InnoDB: a failure of the installing server"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("dev-db: mariadb-install-db failed (full output in " + (raiz / "db/install.log").string()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Please check all of the above"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(raiz / "db/installed"));
}

}  // namespace
