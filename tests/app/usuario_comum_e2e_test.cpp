#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <stdexcept>

#include "programa_e2e.h"
#include "support/porta.h"
#include "velk/configuration/util.h"

// The road of a normal user on a fresh machine, which a suite run as root
// never takes otherwise: the private MariaDB, the server and the test Galera
// cluster started by an unprivileged user with a normal user's PATH (no
// /usr/sbin), in a folder that user owns.
namespace {

using namespace tovra::test::programa;
using tovra::test::process_options;
using tovra::test::process_result;

constexpr uid_t ninguem = 65534;

std::string setpriv() {
  for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// A folder of the unprivileged user below /tmp (which every user can
// reach), with a copy of the database and cluster scripts and, when the
// build tree is closed to that user, of the server. The servers they started
// are stopped and everything removed on the way out.
class pasta_do_usuario {
 public:
  pasta_do_usuario() {
    std::string modelo = "/tmp/tovra-usuario-comum-XXXXXX";
    if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp");
    raiz_ = modelo;
    for (const char* d : {"etc", "dados"}) fs::create_directory(raiz_ / d);
    for (const char* script : {"dev-db", "dev-galera"})
      fs::copy_file(tovra::test::source_dir() / "scripts" / script, raiz_ / script);
    entregar();
    servidor_ = programa();
    if (!executar({"/usr/bin/test", "-x", servidor_}).succeeded()) {
      servidor_ = (raiz_ / "tovra").string();
      fs::copy_file(programa(), servidor_);
      entregar();
    }
  }
  ~pasta_do_usuario() {
    (void)executar({(raiz_ / "dev-galera").string(), "stop"});
    (void)executar({(raiz_ / "dev-db").string(), "stop"});
    std::error_code e;
    fs::remove_all(raiz_, e);
  }

  const fs::path& raiz() const { return raiz_; }
  const std::string& servidor() const { return servidor_; }

  // Everything in the folder becomes the unprivileged user's.
  void entregar() const {
    ::chmod(raiz_.c_str(), 0700);
    for (const auto& f : fs::recursive_directory_iterator(raiz_))
      if (::lchown(f.path().c_str(), ninguem, ninguem) != 0) throw std::runtime_error("lchown " + f.path().string());
    if (::chown(raiz_.c_str(), ninguem, ninguem) != 0) throw std::runtime_error("chown");
  }

  // The command line that runs `comando` as that user with only a normal
  // user's environment.
  std::vector<std::string> como_usuario(const std::vector<std::string>& comando,
                                        const std::vector<std::string>& ambiente = {}) const {
    std::vector<std::string> args = {
        "-i",           "PATH=/usr/local/bin:/usr/bin:/bin",       "HOME=" + raiz_.string(),
        "LANG=C.UTF-8", "TOVRA_DB_DIR=" + (raiz_ / "db").string(), "TOVRA_GALERA_DIR=" + (raiz_ / "galera").string()};
    args.insert(args.end(), ambiente.begin(), ambiente.end());
    args.push_back(setpriv());
    for (const char* a : {"--reuid=65534", "--regid=65534", "--clear-groups", "--"}) args.emplace_back(a);
    args.insert(args.end(), comando.begin(), comando.end());
    return args;
  }

  process_result executar(const std::vector<std::string>& comando) const {
    process_options o;
    o.timeout = std::chrono::seconds(120);
    return tovra::test::run_process("/usr/bin/env", como_usuario(comando), o);
  }

 private:
  fs::path raiz_;
  std::string servidor_;
};

std::string variavel(const std::string& exportacoes, const std::string& nome) {
  std::smatch m;
  const std::regex linha("export " + nome + "=(\\S*)");
  return std::regex_search(exportacoes, m, linha) ? m[1].str() : std::string();
}

TEST(usuario_comum_e2e, dev_db_and_server_run_as_an_unprivileged_user) {
  if (::geteuid() != 0) GTEST_SKIP() << "running the programs as another, unprivileged user needs root";
  if (setpriv().empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  pasta_do_usuario pasta;

  const auto inicio = pasta.executar({(pasta.raiz() / "dev-db").string(), "start"});
  ASSERT_TRUE(inicio.succeeded()) << inicio.err;
  const auto env = pasta.executar({(pasta.raiz() / "dev-db").string(), "env"});
  ASSERT_TRUE(env.succeeded()) << env.err;
  const std::string porta_banco = variavel(env.out, "TOVRA_TEST_DB_PORT");
  const std::string senha = variavel(env.out, "TOVRA_TEST_DB_PASSWORD");
  ASSERT_FALSE(porta_banco.empty()) << env.out;
  ASSERT_EQ(senha.size(), 32u) << env.out;

  // The start-up files of the other end-to-end tests, on this database.
  const auto porta = tovra::test::porta_livre();
  configuracao cfg("[\"console\"]", "database.json", porta);
  for (const auto& f : fs::directory_iterator(cfg / "."))
    fs::copy_file(f.path(), pasta.raiz() / "etc" / f.path().filename());
  auto banco = [&](const char* nome) {
    return R"({"host": "127.0.0.1", "port": )" + porta_banco + R"(, "name": ")" + nome +
           R"(", "user": "tovra", "password": ")" + velk::configuration::v5::util::encode(senha) + R"("})";
  };
  gravar(pasta.raiz() / "etc/database.json", R"({"version": 1, "kind": "database", "main_database": )" +
                                                 banco("tovra") + R"(, "xml_database": )" + banco("tovra_xml") + "}");
  pasta.entregar();

  tovra::test::background_process servidor(
      "/usr/bin/env", pasta.como_usuario({pasta.servidor()}, {"TOVRA_CONFIG_DIR=" + (pasta.raiz() / "etc").string(),
                                                              "TOVRA_DATA_DIR=" + (pasta.raiz() / "dados").string()}));
  ASSERT_TRUE(esperar([&] { return iniciado(servidor); }, std::chrono::seconds(60)));
  ASSERT_TRUE(servidor.running()) << servidor.err_so_far();
  EXPECT_TRUE(aceita_conexao(porta));
  ASSERT_TRUE(servidor.send_signal(SIGTERM));
  const auto fim = servidor.wait(std::chrono::seconds(20));
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
  EXPECT_NE(fim.err.find("Até logo..."), std::string::npos) << fim.err;

  // What the database script made is that user's, its password private.
  struct stat info {};
  ASSERT_EQ(::stat((pasta.raiz() / "db/password").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ninguem);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((pasta.raiz() / "db/data").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ninguem);
}

// The cluster script finds mariadbd outside that PATH too, forms three
// synced nodes the user owns and stops them all.
TEST(usuario_comum_e2e, dev_galera_runs_as_an_unprivileged_user) {
  if (::geteuid() != 0) GTEST_SKIP() << "running the programs as another, unprivileged user needs root";
  if (setpriv().empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  pasta_do_usuario pasta;
  const std::string galera = (pasta.raiz() / "dev-galera").string();

  const auto inicio = pasta.executar({galera, "start"});
  ASSERT_TRUE(inicio.succeeded()) << inicio.err;
  const auto env = pasta.executar({galera, "env", "2"});
  ASSERT_TRUE(env.succeeded()) << env.err;
  const std::string porta = variavel(env.out, "TOVRA_TEST_DB_PORT");
  const std::string senha = variavel(env.out, "TOVRA_TEST_DB_PASSWORD");
  ASSERT_EQ(senha.size(), 32u) << env.out;
  // Node 2 answers its tovra user over TCP and sees the whole cluster.
  const auto tamanho =
      pasta.executar({"/usr/bin/mariadb", "--no-defaults", "-h", "127.0.0.1", "-P", porta, "-u", "tovra", "-p" + senha,
                      "--batch", "--skip-column-names", "-e", "SHOW GLOBAL STATUS LIKE 'wsrep_cluster_size'"});
  ASSERT_TRUE(tamanho.succeeded()) << tamanho.err;
  EXPECT_EQ(tamanho.out, "wsrep_cluster_size\t3\n");
  struct stat info {};
  ASSERT_EQ(::stat((pasta.raiz() / "galera/n1/data").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ninguem);

  const auto fim = pasta.executar({galera, "stop"});
  ASSERT_TRUE(fim.succeeded()) << fim.err;
  for (const char* no : {"1", "2", "3"})
    EXPECT_NE(fim.err.find(std::string("dev-galera: node ") + no + " stopped"), std::string::npos) << fim.err;
}

}  // namespace
