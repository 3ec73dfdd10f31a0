#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ambiente.h"
#include "configuration/type/backup.h"
#include "servico/backup/operacoes.h"
#include "support/temp_dir.h"

namespace tovra::test::backup {
namespace {

namespace fs = std::filesystem;
using velk::core::v6::time;
using velk::core::v6::result::stack;

const fs::path& arquivo() {
  static const fs::path p = diretorio_configuracao() / "backup.json";
  return p;
}

std::string ler() {
  std::ifstream f(arquivo(), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::pair<std::string, int>> itens(const stack& s) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& it : s) out.emplace_back(it.get_category().name(), it.get_value());
  return out;
}

const std::string categoria = "tovra-app-servico-configurarbackup";

TEST(ConfigurarBackup, RewritesTimesAndDirectory) {
  capturar(true);
  gravar_backup_json("/antigo", {time(1, 0, 0)});
  stack s;
  app::servico::configurar_backup({{time(2, 0, 0), time(23, 30, 0), time(2, 0, 0)}, "relativo/novo"}, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const std::string texto = ler();
  auto lido = configuration::type::backup::montar(velk::core::v6::byte_array(std::string_view(texto)));
  ASSERT_TRUE(lido.has_value());
  EXPECT_FALSE(lido.value().realizado_externamente());
  EXPECT_EQ(lido.value().diretorio().to_string(), "relativo/novo");
  EXPECT_EQ(lido.value().horarios(), (std::vector<time>{time(2, 0, 0), time(23, 30, 0), time(2, 0, 0)}));
  EXPECT_NE(texto.find("\"version\": 2"), std::string::npos) << texto;
  struct stat info {};
  ASSERT_EQ(::lstat(arquivo().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  // No temporary file is left beside it.
  std::size_t entradas = 0;
  for (const auto& e : fs::directory_iterator(diretorio_configuracao()))
    if (e.path().filename().string().rfind("backup.json", 0) == 0) ++entradas;
  EXPECT_EQ(entradas, 1u);
  EXPECT_EQ(linhas("Iniciando processo de configuração do backup").size(), 1u);
  EXPECT_EQ(linhas("Processo de configuração do backup finalizado com sucesso").size(), 1u);

  // An empty list removes every time.
  app::servico::configurar_backup({{}, "/b"}, s);
  ASSERT_FALSE(s.failed());
  lido = configuration::type::backup::montar(velk::core::v6::byte_array(std::string_view(ler())));
  EXPECT_TRUE(lido.value().horarios().empty());
  capturar(false);
}

TEST(ConfigurarBackup, RefusalsLeaveTheFileAlone) {
  capturar(true);
  struct caso {
    const char* nome;
    std::function<void()> prepara;
    int codigo;
  };
  const caso casos[] = {
      {"absent", [] { fs::remove(arquivo()); }, 1},
      {"wrong mode",
       [] {
         gravar_backup_json("/a", {});
         ::chmod(arquivo().c_str(), 0644);
       },
       2},
      {"not backup settings", [] { write_file(arquivo(), R"({"version": 1, "kind": "tovra_uf"})", 0600); }, 3},
      {"made externally", [] { gravar_backup_json("/a", {time(1, 0, 0)}, true); }, 4},
  };
  for (const auto& c : casos) {
    c.prepara();
    const bool existia = fs::exists(arquivo());
    const std::string antes = existia ? ler() : "";
    stack s;
    app::servico::configurar_backup({{time(3, 0, 0)}, "/novo"}, s);
    EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{categoria, c.codigo}})) << c.nome;
    EXPECT_EQ(fs::exists(arquivo()), existia) << c.nome;
    if (existia) {
      EXPECT_EQ(ler(), antes) << c.nome;
    }
    if (c.codigo != 4) {
      EXPECT_EQ(s.get_argument_range().front().get_name(), "file_path") << c.nome;
    }
  }
  EXPECT_EQ(linhas("Falha ao realizar processo de configuração do backup").size(), std::size(casos));
  capturar(false);
}

}  // namespace
}  // namespace tovra::test::backup
