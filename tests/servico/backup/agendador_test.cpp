#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QTime>

#include "ambiente.h"
#include "servico/backup/agendador.h"
#include "servico/backup/execucao.h"
#include "servico/backup/status.h"
#include "support/temp_dir.h"
#include "velk/log/capturing.h"

namespace tovra::test::backup {
namespace {

namespace fs = std::filesystem;
namespace bk = app::backup;
using velk::core::v6::date;
using velk::core::v6::datetime;
using velk::core::v6::time;

datetime em(std::int64_t ms_do_dia, date dia = date(5, 3, 2024), std::int32_t offset = -10800) {
  const auto h = static_cast<std::uint8_t>(ms_do_dia / 3600000);
  const auto m = static_cast<std::uint8_t>(ms_do_dia / 60000 % 60);
  const auto s = static_cast<std::uint8_t>(ms_do_dia / 1000 % 60);
  return datetime(dia, time(h, m, s, static_cast<std::uint16_t>(ms_do_dia % 1000)), offset);
}

TEST(BackupAgendador, WindowOfATimeOfDay) {
  const std::int64_t duas = 2 * 3600000;
  struct caso {
    std::int64_t d;
    bool devido;
  };
  const caso casos[] = {{0, false}, {1, true}, {599999, true}, {600000, false}, {-1, false}, {300000, true}};
  for (const auto& c : casos) {
    const auto slot = bk::horario_devido(em(duas + c.d), time(2, 0, 0));
    EXPECT_EQ(slot.has_value(), c.devido) << c.d;
    if (slot) {
      EXPECT_EQ(*slot, datetime(date(5, 3, 2024), time(2, 0, 0, 0), -10800)) << c.d;
      EXPECT_EQ(bk::nome_arquivo_backup(*slot), "tovra0503240200.zip");
    }
  }
  // A time with seconds: its window starts after it, its slot is its minute.
  EXPECT_FALSE(bk::horario_devido(em(duas + 30000), time(2, 0, 30)));
  EXPECT_EQ(bk::horario_devido(em(duas + 30001), time(2, 0, 30)), datetime(date(5, 3, 2024), time(2, 0, 0, 0), -10800));
  EXPECT_TRUE(bk::horario_devido(em(duas + 30000 + 599999), time(2, 0, 30)));
  // 23:55's window ends at midnight.
  EXPECT_TRUE(bk::horario_devido(em(23 * 3600000 + 59 * 60000), time(23, 55, 0)));
  EXPECT_FALSE(bk::horario_devido(em(60000, date(6, 3, 2024)), time(23, 55, 0)));
  // The archive name takes the date-time's own fields, whatever its offset.
  EXPECT_EQ(bk::nome_arquivo_backup(datetime(date(5, 3, 2024), time(14, 7, 59, 999), 3600)), "tovra0503241407.zip");
}

TEST(BackupAgendador, RetentionByTheNameDate) {
  temp_dir dir("tovra-ret");
  const fs::path alvo = dir / "alvo.txt";
  write_file(alvo, "x");
  struct caso {
    const char* nome;
    bool apagado;
  };
  const caso casos[] = {
      {"tovra0203241200.zip", true},                                      // 8 days before 10 March 2024
      {"TOVRA0203241200.ZIP", true},                                      // case ignored
      {"tovra0103241159.zip.old", true}, {"tovra0303241200.zip", false},  // 7 days
      {"tovra1003240000.zip", false},                                     // today
      {"tovra1103241200.zip", false},                                     // a future date
      {"tovra3202241200.zip", false},                                     // day 32: warned and kept
      {"tovra020324120.zip", false},                                      // nine digits
      {"tovra02032412001.zip", false},                                    // eleven digits
      {"tovra0203241200zip", false},                                      // no dot
      {"xtovra0203241200.zip", false},
  };
  for (const auto& c : casos) write_file(dir / c.nome, "zip");
  fs::create_directory(dir / "tovra0203241201.zip");
  fs::create_symlink(alvo, dir / "tovra0203241202.zip");

  capturar(true);
  bk::remover_backups_antigos(dir.path().string(), QDate(2024, 3, 10));
  for (const auto& c : casos) EXPECT_EQ(!fs::exists(dir / c.nome), c.apagado) << c.nome;
  EXPECT_TRUE(fs::is_directory(dir / "tovra0203241201.zip"));
  EXPECT_TRUE(fs::is_symlink(dir / "tovra0203241202.zip"));
  EXPECT_TRUE(fs::exists(alvo));
  const auto aviso = linhas("Não foi possível identificar a data do arquivo tovra3202241200.zip para remoção");
  ASSERT_EQ(aviso.size(), 1u);
  EXPECT_EQ(campo(aviso[0], "path"), dir.path().string());
  EXPECT_EQ(campo(aviso[0], "file"), "tovra3202241200.zip");
  capturar(false);

  // A directory that does not exist has nothing to remove.
  bk::remover_backups_antigos((dir / "nao-existe").string(), QDate(2024, 3, 10));
}

// A mysqldump that counts its runs and writes a complete dump.
class Ciclo : public testing::Test {
 protected:
  void SetUp() override {
    ::chmod(destino.path().c_str(), 0700);
    programas.programa("mysqldump", "echo run >> '" + (contador.path() / "runs").string() +
                                        "'\necho 'CREATE TABLE t (i INT);'\necho '-- Dump completed on 2024-03-05'");
    gravar_database_json(bancos_ficticios());
    capturar(true);
  }
  void TearDown() override { capturar(false); }

  int execucoes() {
    std::ifstream f(contador / "runs");
    int n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
  }

  temp_dir destino{"tovra-ciclo"};
  temp_dir contador{"tovra-contador"};
  path_substituto programas;
};

TEST_F(Ciclo, EachSlotIsBackedUpOnce) {
  gravar_backup_json(destino.path().string(), {time(2, 0, 30), time(2, 5, 0), time(2, 0, 30)});
  // Today, so that the retention after each run keeps these archives.
  const QDate qhoje = QDate::currentDate();
  const date hoje(static_cast<std::uint8_t>(qhoje.day()), static_cast<std::uint8_t>(qhoje.month()),
                  static_cast<std::uint16_t>(qhoje.year()));
  struct tique {
    std::int64_t ms;
    int execucoes;  // mysqldump runs so far (two per backup)
  };
  const tique tiques[] = {
      {2 * 3600000 + 30000, 0},      // d = 0
      {2 * 3600000 + 40000, 2},      // 02:00:30 due: one backup, the repeated time finds it
      {2 * 3600000 + 50000, 2},      // the same minute's archive exists
      {2 * 3600000 + 6 * 60000, 4},  // 02:05 due as well: its own archive
      {2 * 3600000 + 9 * 60000, 4}, {2 * 3600000 + 11 * 60000, 4},  // 02:00:30's window is over
  };
  for (const auto& t : tiques) {
    bk::executar_ciclo([&] { return em(t.ms, hoje); });
    EXPECT_EQ(execucoes(), t.execucoes) << t.ms;
  }
  EXPECT_TRUE(fs::exists(destino / bk::nome_arquivo_backup(datetime(hoje, time(2, 0, 0), -10800))));
  EXPECT_TRUE(fs::exists(destino / bk::nome_arquivo_backup(datetime(hoje, time(2, 5, 0), -10800))));
  EXPECT_EQ(linhas("Backup realizado com sucesso").size(), 2u);
  EXPECT_EQ(bk::obter_status_backup(), (bk::backup_status{true, "Backup realizado com sucesso"}));
}

TEST_F(Ciclo, ExternalOrMissingSettingsMakeNoBackup) {
  fs::remove(diretorio_configuracao() / "backup.json");
  velk::log::v6::capturing::clear();
  bk::executar_ciclo([] { return em(2 * 3600000 + 10000); });
  EXPECT_EQ(bk::obter_status_backup(), (bk::backup_status{false, "Backup é realizado externamente"}));
  EXPECT_TRUE(velk::log::v6::capturing::get_records().empty());

  gravar_backup_json(destino.path().string(), {time(2, 0, 0)}, true);
  bk::definir_status_backup({true, "antes"});
  bk::executar_ciclo([] { return em(2 * 3600000 + 10000); });
  EXPECT_EQ(bk::obter_status_backup(), (bk::backup_status{false, "Backup é realizado externamente"}));
  EXPECT_EQ(execucoes(), 0);

  // A file the reader refuses: its message is the status and an error line.
  ::chmod((diretorio_configuracao() / "backup.json").c_str(), 0644);
  bk::executar_ciclo([] { return em(2 * 3600000 + 10000); });
  const auto status = bk::obter_status_backup();
  EXPECT_FALSE(status.sucesso);
  EXPECT_NE(status.mensagem.find("backup.json"), std::string::npos) << status.mensagem;
  EXPECT_EQ(linhas(status.mensagem).size(), 1u);
  EXPECT_EQ(execucoes(), 0);
}

// The first tick comes 10 s after the start and runs the slot of a minute
// ago (slots are the host's local times of day, as cron's are); a stop asked
// for during that run returns once the run is over.
TEST_F(Ciclo, StopWaitsForTheRunOfATick) {
  const QTime agora = QDateTime::currentDateTime().time();
  if (agora < QTime(0, 2) || agora > QTime(23, 58)) GTEST_SKIP() << "too close to midnight";
  const QTime antes = agora.addSecs(-60);
  gravar_backup_json(destino.path().string(),
                     {time(static_cast<std::uint8_t>(antes.hour()), static_cast<std::uint8_t>(antes.minute()), 0)});
  const fs::path marca = contador / "iniciado";
  programas.programa("mysqldump",
                     "touch '" + marca.string() + "'\nsleep 1\n" + "echo '-- Dump completed on 2024-03-05'");
  programas.do_sistema("touch");
  const auto inicio = std::chrono::steady_clock::now();
  bk::backup_scheduler::iniciar();
  while (!fs::exists(marca) && std::chrono::steady_clock::now() - inicio < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(marca));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
  bk::backup_scheduler::parar();
  EXPECT_EQ(linhas("Backup realizado com sucesso").size(), 1u);
  EXPECT_EQ(std::distance(fs::directory_iterator(destino.path()), fs::directory_iterator()), 1);
}

TEST(BackupScheduler, StopsAtOnceWhileWaiting) {
  const auto inicio = std::chrono::steady_clock::now();
  bk::backup_scheduler::iniciar();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bk::backup_scheduler::parar();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
  // Stopping again, or without a thread, returns at once.
  bk::backup_scheduler::parar();
}

}  // namespace
}  // namespace tovra::test::backup
