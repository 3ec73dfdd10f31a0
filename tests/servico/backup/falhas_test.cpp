#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ambiente.h"
#include "servico/backup/execucao.h"
#include "servico/backup/operacoes.h"
#include "servico/relogio.h"
#include "support/temp_dir.h"
#include "velk/log/capturing.h"

namespace tovra::test::backup {
namespace {

namespace fs = std::filesystem;
namespace bk = app::backup;

const char* const dump_completo = "echo 'CREATE TABLE t (i INT);'\necho '-- Dump completed on 2024-03-05 10:00:00'";

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class Execucao : public testing::Test {
 protected:
  void SetUp() override {
    ::chmod(destino.path().c_str(), 0700);
    gravar_database_json(bancos_ficticios());
    gravar_backup_json(destino.path().string(), {});
    config.set_realizado_externamente(false);
    config.set_diretorio(destino.path().string());
    bk::definir_limites_backup({});
    capturar(true);
  }
  void TearDown() override {
    capturar(false);
    bk::definir_limites_backup({});
  }

  bk::backup_status executar() { return bk::realizar_backup(bk::agora_local(), config); }
  std::size_t arquivos_no_destino() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(destino.path()), fs::directory_iterator()));
  }
  // Nothing of a run is left behind.
  void sem_restos() const {
    EXPECT_TRUE(temporarios("tovra-backup-").empty());
    EXPECT_TRUE(temporarios("tovra-mysqldump-").empty());
  }

  temp_dir destino{"tovra-destino"};
  configuration::type::backup config;
};

TEST_F(Execucao, DumpFaultsFailTheRunOfTheMainDatabase) {
  struct caso {
    const char* nome;
    std::string mysqldump;  // the stand-in's body; empty: none on PATH
    std::string linha;
    const char* error_code;
  };
  const caso casos[] = {
      {"no binary", "", "Impossível iniciar `mysqldump` para o banco tovra_principal", nullptr},
      {"non-zero exit", std::string(dump_completo) + "\nexit 2", "Processo `mysqldump` finalizado com erros", "2"},
      {"no trailer", "echo 'CREATE TABLE t (i INT);'", "", nullptr},
      {"silence", "echo 'CREATE TABLE t (i INT);'\nexec sleep 5", "O `mysqldump` ficou 300 milisegundos sem responder",
       nullptr},
      {"crash", "echo 'CREATE TABLE t (i INT);'\nkill -SEGV $$",
       "O processo `mysqldump` teve uma finalização inesperada", nullptr},
  };
  bk::definir_limites_backup({std::chrono::milliseconds(300), std::chrono::milliseconds(3600000)});
  for (const auto& c : casos) {
    velk::log::v6::capturing::clear();
    path_substituto programas(true);
    programas.do_sistema("zip");
    programas.do_sistema("sleep");
    programas.do_sistema("echo");
    if (!c.mysqldump.empty()) programas.programa("mysqldump", c.mysqldump);
    const auto inicio = std::chrono::steady_clock::now();
    const auto status = executar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(4)) << c.nome;
    EXPECT_EQ(status, (bk::backup_status{false, "Não foi possível executar o backup do tovra_principal"})) << c.nome;
    EXPECT_EQ(bk::obter_status_backup(), status) << c.nome;
    std::string linha = c.linha;
    if (linha.empty()) {
      for (const auto& r : velk::log::v6::capturing::get_records())
        if (r.message.rfind("Arquivo dump incompleto: ", 0) == 0) linha = r.message;
      EXPECT_NE(linha.find("tovra_principal"), std::string::npos) << linha;
    }
    const auto l = linhas(linha);
    ASSERT_EQ(l.size(), 1u) << c.nome << ": " << linha;
    EXPECT_EQ(campo(l[0], "database"), "tovra_principal") << c.nome;
    if (c.error_code) {
      EXPECT_EQ(campo(l[0], "error_code"), c.error_code) << c.nome;
    }
    // The XML database is not dumped, no archive, nothing left.
    for (const auto& r : velk::log::v6::capturing::get_records())
      for (const auto& f : r.fields) EXPECT_NE(f.value, "tovra_xml") << c.nome << ": " << r.message;
    EXPECT_EQ(arquivos_no_destino(), 0u) << c.nome;
    sem_restos();
  }
}

TEST_F(Execucao, ArgumentsAndThePasswordFile) {
  // The stand-in records its arguments and what the option file holds while it runs.
  temp_dir registro("tovra-registro");
  path_substituto programas;
  const std::string saida = (registro.path() / "").string();
  programas.programa("mysqldump", "for a in \"$@\"; do echo \"$a\"; done > '" + saida +
                                      "'\"$(eval echo \\${$#})\".args\n"
                                      "f=\"${1#--defaults-extra-file=}\"\n"
                                      "stat -c %a \"$f\" > '" +
                                      saida +
                                      "'\"$(eval echo \\${$#})\".mode\n"
                                      "cat \"$f\" > '" +
                                      saida +
                                      "'\"$(eval echo \\${$#})\".cnf\n"
                                      "echo \"$f\" > '" +
                                      saida + "'\"$(eval echo \\${$#})\".path\n" + dump_completo);
  auto bancos = bancos_ficticios();
  auto principal = bancos.main_database();
  principal.set_password("a\"b'c\\d e$f\tg");
  principal.set_host("db.local");
  principal.set_port(3307);
  principal.set_user("usuario");
  bancos.set_main_database(principal);
  gravar_database_json(bancos);

  const auto quando = bk::agora_local();
  const auto status = bk::realizar_backup(quando, config);
  ASSERT_EQ(status, (bk::backup_status{true, "Backup realizado com sucesso"}));

  const std::string args = ler(registro / "tovra_principal.args");
  const std::string caminho = ler(registro / "tovra_principal.path");
  const std::string arquivo_opcoes = caminho.substr(0, caminho.size() - 1);
  EXPECT_EQ(args, "--defaults-extra-file=" + arquivo_opcoes +
                      "\n--single-transaction\n--quick\n-h\ndb.local\n-P\n3307\n-u\nusuario\ntovra_principal\n");
  EXPECT_EQ(ler(registro / "tovra_principal.mode"), "600\n");
  EXPECT_EQ(ler(registro / "tovra_principal.cnf"), "[client]\npassword=\"a\\\"b'c\\\\d e$f\\tg\"\n");
  // The password is on no command line, the file is gone after the dump.
  EXPECT_EQ(args.find("a\"b"), std::string::npos);
  EXPECT_FALSE(fs::exists(arquivo_opcoes));
  EXPECT_NE(ler(registro / "tovra_xml.args").find("\ntovra_xml\n"), std::string::npos);
  sem_restos();

  // The archive: its name, mode 0600, both dumps at its top level.
  const fs::path arquivo = destino / bk::nome_arquivo_backup(quando);
  struct stat info {};
  ASSERT_EQ(::stat(arquivo.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(arquivos_no_destino(), 1u);

  // The same minute again updates the same archive.
  ASSERT_TRUE(bk::realizar_backup(quando, config).sucesso);
  EXPECT_EQ(arquivos_no_destino(), 1u);
}

TEST_F(Execucao, ZipFaultsAndDirectoryChecks) {
  path_substituto programas;
  programas.programa("mysqldump", dump_completo);
  programas.programa("zip", "exit 12");
  auto status = executar();
  EXPECT_EQ(status, (bk::backup_status{false, "Não foi possível compactar os arquivos do backup"}));
  auto l = linhas("O processo `zip` foi finalizado com o código de erro 12");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(campo(l[0], "error_code"), "12");
  const std::string arquivo = campo(l[0], "file_path");
  EXPECT_EQ(arquivo.rfind(destino.path().string() + "/tovra", 0), 0u) << arquivo;
  EXPECT_EQ(arquivo.substr(arquivo.size() - 4), ".zip");
  EXPECT_EQ(campo(l[0], "temp_path").rfind(diretorio_temporario().string() + "/tovra-backup-", 0), 0u);
  EXPECT_EQ(arquivos_no_destino(), 0u);
  sem_restos();

  programas.programa("zip", "kill -KILL $$");
  EXPECT_FALSE(executar().sucesso);
  EXPECT_EQ(linhas("O processo `zip` teve uma finalização inesperada").size(), 1u);

  bk::definir_limites_backup({std::chrono::milliseconds(30000), std::chrono::milliseconds(300)});
  programas.programa("zip", "exec sleep 5");
  EXPECT_FALSE(executar().sucesso);
  EXPECT_EQ(linhas("Não foi possível finalizar o processo de compactação").size(), 1u);
  EXPECT_EQ(arquivos_no_destino(), 0u);

  // Directories that may not receive archives.
  temp_dir outro("tovra-outro");
  ::chmod(outro.path().c_str(), 0770);
  write_file(outro / "arquivo", "x");
  fs::create_directory(outro / "real");
  ::chmod((outro / "real").c_str(), 0700);
  fs::create_symlink(outro / "real", outro / "link");
  struct caso {
    std::string diretorio;
  };
  const caso casos[] = {{""},
                        {"relativo/dir"},
                        {(outro / "nao-existe").string()},
                        {(outro / "arquivo").string()},
                        {(outro / "link").string()},
                        {outro.path().string()}};
  for (const auto& c : casos) {
    config.set_diretorio(c.diretorio);
    status = executar();
    EXPECT_FALSE(status.sucesso) << c.diretorio;
    EXPECT_EQ(status.mensagem.rfind("Diretório de backup inválido (" + c.diretorio + "): ", 0), 0u) << status.mensagem;
    EXPECT_EQ(linhas(status.mensagem).size(), 1u) << c.diretorio;
  }
  EXPECT_TRUE(fs::is_empty(outro / "real"));
  sem_restos();
}

// The first lines of what mysqldump or zip wrote to its error output go
// with its failure line, bounded, and never the password.
TEST_F(Execucao, FailureLinesCarryTheProgramsErrorOutput) {
  struct caso {
    const char* nome;
    const char* mysqldump;  // empty: a complete dump
    const char* zip;        // empty: the system's
    std::string linha;
    std::vector<std::string> tem;
    std::vector<std::string> nao_tem;
  };
  const std::string senha = "s3gredo-da-base";
  const caso casos[] = {
      {"access denied",
       "echo \"mysqldump: Got error: 1045: \\\"Access denied for user 'tovra'@'localhost' (using password: YES)\\\" "
       "when trying to connect\" >&2\nexit 2",
       "",
       "Processo `mysqldump` finalizado com erros",
       {"Got error: 1045", "Access denied for user 'tovra'"},
       {}},
      {"its option file shown",
       "cat \"${1#--defaults-extra-file=}\" >&2\nexit 2",
       "",
       "Processo `mysqldump` finalizado com erros",
       {"[client] | password=\"********\""},
       {senha}},
      {"the first five lines",
       "for i in 1 2 3 4 5 6 7; do echo \"linha $i\" >&2; done\nexit 3",
       "",
       "Processo `mysqldump` finalizado com erros",
       {"linha 1 | linha 2 | linha 3 | linha 4 | linha 5"},
       {"linha 6"}},
      {"a flood",
       "head -c 3000000 /dev/zero | tr '\\0' 'e' >&2\nexit 4",
       "",
       "Processo `mysqldump` finalizado com erros",
       {"eeee"},
       {}},
      {"a flood before a good dump",
       "head -c 3000000 /dev/zero | tr '\\0' 'e' >&2\necho 'CREATE TABLE t (i INT);'",
       "",
       "",
       {"eeee"},
       {}},
      {"zip's disk full",
       "",
       "echo 'zip I/O error: No space left on device' >&2\necho 'zip error: Output file write failure' >&2\nexit 15",
       "O processo `zip` foi finalizado com o código de erro 15",
       {"zip I/O error: No space left on device | zip error: Output file write failure"},
       {}},
      {"zip's crash",
       "",
       "echo 'zip error: Out of memory' >&2\nkill -KILL $$",
       "O processo `zip` teve uma finalização inesperada",
       {"zip error: Out of memory"},
       {}},
  };
  auto bancos = bancos_ficticios();
  auto principal = bancos.main_database();
  principal.set_password(senha);
  bancos.set_main_database(principal);
  gravar_database_json(bancos);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    velk::log::v6::capturing::clear();
    path_substituto programas;
    programas.programa("mysqldump", std::string(c.mysqldump).empty() ? dump_completo : c.mysqldump);
    if (std::string(c.zip).size() > 0) programas.programa("zip", c.zip);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_FALSE(executar().sucesso);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
    std::string linha = c.linha;
    if (linha.empty()) {
      for (const auto& r : velk::log::v6::capturing::get_records())
        if (r.message.rfind("Arquivo dump incompleto: ", 0) == 0) linha = r.message;
    }
    const auto l = linhas(linha);
    ASSERT_EQ(l.size(), 1u) << linha;
    const std::string erros = campo(l[0], "error_output");
    EXPECT_LE(erros.size(), 1024u);
    for (const auto& t : c.tem) EXPECT_NE(erros.find(t), std::string::npos) << erros;
    for (const auto& t : c.nao_tem) EXPECT_EQ(erros.find(t), std::string::npos) << erros;
    // The password reaches no line at all.
    for (const auto& r : velk::log::v6::capturing::get_records()) {
      EXPECT_EQ(r.message.find(senha), std::string::npos);
      for (const auto& f : r.fields) EXPECT_EQ(f.value.find(senha), std::string::npos) << f.name;
    }
    sem_restos();
  }
}

// A server killed while zip runs leaves both dumps and the partial archive;
// the next run removes them, but neither the folders of a run in progress
// nor anything that is not its own.
TEST_F(Execucao, ARunRemovesWhatAKilledRunLeft) {
  temp_dir controle("tovra-controle");
  const fs::path segurar = controle / "segurar";
  const fs::path marca = controle / "zip.pid";
  std::string zip_real;
  for (const char* d : {"/usr/bin", "/bin", "/usr/local/bin"})
    if (zip_real.empty() && fs::exists(fs::path(d) / "zip")) zip_real = (fs::path(d) / "zip").string();
  ASSERT_FALSE(zip_real.empty());
  path_substituto programas;
  programas.programa("mysqldump", dump_completo);
  // Held while the control file exists, as a zip that takes its time.
  programas.programa("zip", "if [ -e '" + segurar.string() + "' ]; then echo $$ > '" + marca.string() +
                                "'; exec sleep 60; fi\nexec '" + zip_real + "' \"$@\"");
  write_file(segurar, "");

  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    bk::realizar_backup(bk::agora_local(), config);
    ::_exit(0);
  }
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ler(marca).empty() && std::chrono::steady_clock::now() < prazo)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string zip_pid = ler(marca);
  ASSERT_FALSE(zip_pid.empty());
  const auto restos_no_destino = [&] {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(destino.path()))
      if (e.path().filename().string().rfind(".tovra-zip-", 0) == 0) nomes.push_back(e.path().filename().string());
    return nomes;
  };

  // The other process's run is in progress: a run here leaves its folders alone.
  fs::remove(segurar);
  EXPECT_TRUE(executar().sucesso);
  EXPECT_EQ(temporarios("tovra-backup-").size(), 1u);
  EXPECT_EQ(restos_no_destino().size(), 1u);

  // Killed, with zip, as a server is.
  ::kill(filho, SIGKILL);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  ::kill(std::stoi(zip_pid), SIGKILL);
  const auto dumps = temporarios("tovra-backup-");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(fs::exists(diretorio_temporario() / dumps[0] / "tovra_principal"));
  ASSERT_EQ(restos_no_destino().size(), 1u);

  // Beside them: a password file of a run killed during a dump, and what
  // is not such a folder or not ours.
  const fs::path opcoes = diretorio_temporario() / "tovra-mysqldump-Ab12Cd";
  fs::create_directory(opcoes);
  write_file(opcoes / "opcoes.cnf", "[client]\npassword=\"x\"\n", 0600);
  temp_dir alvo("tovra-alvo");
  write_file(alvo / "guardado", "x");
  const std::vector<fs::path> alheios = {
      diretorio_temporario() / "tovra-backup-LnK123", diretorio_temporario() / "tovra-backup-curto",
      diretorio_temporario() / "tovra-backup-outro-nome", destino / ".tovra-zip-LnK123"};
  fs::create_directory_symlink(alvo.path(), alheios[0]);
  fs::create_directory(alheios[1]);
  fs::create_directory(alheios[2]);
  fs::create_directory_symlink(alvo.path(), alheios[3]);
  std::vector<fs::path> de_outro;
  if (::geteuid() == 0) {
    de_outro = {diretorio_temporario() / "tovra-backup-Ou7ro1", destino / ".tovra-zip-Ou7ro1"};
    for (const auto& d : de_outro) {
      fs::create_directory(d);
      ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    }
  }

  velk::log::v6::capturing::clear();
  EXPECT_TRUE(executar().sucesso);
  EXPECT_FALSE(fs::exists(diretorio_temporario() / dumps[0]));
  EXPECT_FALSE(fs::exists(opcoes));
  for (const auto& d : alheios) EXPECT_TRUE(fs::exists(fs::symlink_status(d))) << d;
  for (const auto& d : de_outro) EXPECT_TRUE(fs::exists(d)) << d;
  EXPECT_TRUE(fs::exists(alvo / "guardado"));
  EXPECT_EQ(restos_no_destino().size(), de_outro.empty() ? 1u : 2u);
  std::size_t avisos = 0;
  for (const auto& r : velk::log::v6::capturing::get_records())
    avisos += r.message.rfind("Removidos os arquivos de um backup interrompido: ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(avisos, 3u);

  for (const auto& d : alheios) fs::remove(d);
  for (const auto& d : de_outro) fs::remove(d);
  for (const auto& d : {alheios[1], alheios[2]}) fs::remove_all(d);
  sem_restos();
}

TEST_F(Execucao, ConcurrentRequestsShareOneRun) {
  temp_dir contador("tovra-contador");
  path_substituto programas;
  programas.programa("mysqldump", "echo run >> '" + (contador / "runs").string() + "'\nsleep 1\n" + dump_completo);
  std::vector<app::servico::resposta::backup> respostas(3);
  std::vector<std::thread> threads;
  for (auto& r : respostas) threads.emplace_back([&r] { r = app::servico::backup(); });
  for (auto& t : threads) t.join();
  for (const auto& r : respostas) {
    EXPECT_TRUE(r.sucesso);
    EXPECT_EQ(r.mensagem, "Backup realizado com sucesso");
  }
  // One run: two dumps, not six.
  EXPECT_EQ(ler(contador / "runs"), "run\nrun\n");
  // Logged on the run's category and once by the operation of the run.
  std::size_t backup = 0, servico = 0;
  for (const auto& r : linhas("Backup realizado com sucesso")) {
    if (r.category_name == "tovra.backup") ++backup;
    if (r.category_name == "tovra.servico.backup") ++servico;
  }
  EXPECT_EQ(servico, 3u);
  EXPECT_EQ(backup, 3u);
}

// The host's zone, set for one case and put back after it.
class zona_do_host {
 public:
  explicit zona_do_host(const char* zona) {
    if (const char* atual = std::getenv("TZ")) anterior_ = atual;
    ::setenv("TZ", zona, 1);
    ::tzset();
  }
  ~zona_do_host() {
    if (anterior_)
      ::setenv("TZ", anterior_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  zona_do_host(const zona_do_host&) = delete;
  zona_do_host& operator=(const zona_do_host&) = delete;

 private:
  std::optional<std::string> anterior_;
};

// A run now names its archive and keeps the old ones by the host's local
// clock, as cron and an operator read it: at 01:30 UTC a host at -03:00 is
// still on the day before.
TEST_F(Execucao, RunNowNamesAndKeepsArchivesByTheHostsClock) {
  path_substituto programas;
  programas.programa("mysqldump", dump_completo);
  const app::servico::relogio::fixo agora(app::servico::relogio::instante(
      std::chrono::milliseconds(QDateTime(QDate(2024, 3, 10), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch())));
  struct caso {
    const char* zona;
    const char* arquivo;  // the archive of this run
    bool sem_dia_2;       // the archive of 2 March, 8 days before the local date, is removed
  };
  const caso casos[] = {
      {"UTC", "tovra1003240130.zip", true},
      {"America/Sao_Paulo", "tovra0903242230.zip", false},
      {"America/Noronha", "tovra0903242330.zip", false},
      {"Asia/Tokyo", "tovra1003241030.zip", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.zona);
    for (const auto& f : fs::directory_iterator(destino.path())) fs::remove_all(f.path());
    for (const char* antigo : {"tovra0103241200.zip", "tovra0203241200.zip", "tovra0303241200.zip"})
      std::ofstream(destino / antigo) << "zip";
    const zona_do_host zona(c.zona);
    const auto status = app::servico::backup();
    ASSERT_TRUE(status.sucesso) << status.mensagem;
    EXPECT_TRUE(fs::exists(destino / c.arquivo));
    EXPECT_FALSE(fs::exists(destino / "tovra0103241200.zip"));
    EXPECT_EQ(!fs::exists(destino / "tovra0203241200.zip"), c.sem_dia_2);
    EXPECT_TRUE(fs::exists(destino / "tovra0303241200.zip"));
    EXPECT_EQ(arquivos_no_destino(), c.sem_dia_2 ? 2u : 3u);
  }
}

TEST_F(Execucao, RunNowNeedsTheSettingsFile) {
  fs::remove(diretorio_configuracao() / "backup.json");
  auto r = app::servico::backup();
  EXPECT_FALSE(r.sucesso);
  EXPECT_NE(r.mensagem.find("backup.json"), std::string::npos) << r.mensagem;
  EXPECT_TRUE(linhas("Backup realizado com sucesso").empty());

  gravar_backup_json(destino.path().string(), {}, true);
  r = app::servico::backup();
  EXPECT_FALSE(r.sucesso);
  EXPECT_EQ(r.mensagem, "Backup é realizado externamente");
}

}  // namespace
}  // namespace tovra::test::backup
