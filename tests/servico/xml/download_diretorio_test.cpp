#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "servico/xml/download.h"
#include "support/temp_dir.h"

namespace tovra::app::servico::detail {
namespace {

namespace fs = std::filesystem;
using velk::core::v6::result::stack;

std::string debug_message(const stack& s) {
  if (!s.failed()) return {};
  for (const auto& a : s.get_argument_range())
    if (a.get_name() == "debug_message") return a.get_value();
  return "?";
}

void idade(const fs::path& p, std::int64_t agora, std::int64_t segundos) {
  struct timespec t[2] = {{static_cast<time_t>(agora - segundos), 0}, {static_cast<time_t>(agora - segundos), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// The directory is used only as a real directory of this user with mode
// 0700; a missing one is created so, anything else is refused untouched.
TEST(DiretorioDownload, OnlyAPrivateDirectoryOfThisUser) {
  tovra::test::temp_dir base;
  struct caso {
    const char* nome;
    void (*preparar)(const fs::path&);
    bool aceito;
  };
  const caso casos[] = {
      {"ausente", [](const fs::path&) {}, true},
      {"diretório 0700",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::owner_all);
       },
       true},
      {"diretório 0755",
       [](const fs::path& p) {
         fs::create_directory(p);
         fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
       },
       false},
      {"arquivo comum", [](const fs::path& p) { std::ofstream(p) << "conteúdo"; }, false},
      {"link para diretório 0700",
       [](const fs::path& p) {
         const fs::path alvo = p.string() + "-alvo";
         fs::create_directory(alvo);
         fs::permissions(alvo, fs::perms::owner_all);
         fs::create_directory_symlink(alvo, p);
       },
       false},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path p = base / ("d" + std::to_string(n++));
    c.preparar(p);
    EXPECT_EQ(preparar_diretorio_download(p.string()), c.aceito);
    if (c.aceito) {
      struct stat st {};
      ASSERT_EQ(::lstat(p.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
  }
  std::ifstream arquivo(base / "d3");
  std::string conteudo;
  std::getline(arquivo, conteudo);
  EXPECT_EQ(conteudo, "conteúdo");
  EXPECT_FALSE(preparar_diretorio_download((base / "falta" / "d").string()));
}

// Only regular files older than one hour go: 3600 s stays, 3601 s goes; a
// directory or a link is never removed.
TEST(DiretorioDownload, HousekeepingRemovesOldRegularFilesOnly) {
  tovra::test::temp_dir d;
  const std::int64_t agora = std::time(nullptr);
  std::ofstream(d / "tmp_xml000000001") << "a";
  std::ofstream(d / "tmp_xml000000002") << "b";
  std::ofstream(d / "outro") << "c";
  fs::create_directory(d / "sub");
  fs::create_symlink(d / "outro", d / "link");
  idade(d / "tmp_xml000000001", agora, 3600);
  idade(d / "tmp_xml000000002", agora, 3601);
  idade(d / "outro", agora, 7200);
  idade(d / "sub", agora, 99999);
  idade(d / "link", agora, 99999);
  limpar_diretorio_download(d.path().string(), agora);
  EXPECT_TRUE(fs::exists(d / "tmp_xml000000001"));
  EXPECT_FALSE(fs::exists(d / "tmp_xml000000002"));
  EXPECT_FALSE(fs::exists(d / "outro"));
  EXPECT_TRUE(fs::is_directory(d / "sub"));
  EXPECT_TRUE(fs::is_symlink(d / "link"));
  limpar_diretorio_download((d / "falta").string(), agora);  // cannot be listed: nothing happens
}

TEST(DiretorioDownload, SmallestFreeNumber) {
  struct caso {
    std::vector<const char*> nomes;
    const char* esperado;
  };
  const caso casos[] = {
      {{}, "tmp_xml000000001"},
      {{"tmp_xml000000001", "tmp_xml000000002", "tmp_xml000000004"}, "tmp_xml000000003"},
      {{"tmp_xml1", "tmp_xml2"}, "tmp_xml000000003"},
      {{"tmp_xml000000002"}, "tmp_xml000000001"},
      {{"tmp_xml", "tmp_xmlabc", "tmp_xml-1", "tmp_xml0", "tmp_xml99999999999", "tmp_xml1x", "xtmp_xml1"},
       "tmp_xml000000001"},
  };
  for (const auto& c : casos) {
    tovra::test::temp_dir d;
    for (const char* nome : c.nomes) std::ofstream(d / nome) << "x";
    EXPECT_EQ(proximo_arquivo_download(d.path().string()), (d / c.esperado).string());
  }
  tovra::test::temp_dir d;
  EXPECT_EQ(proximo_arquivo_download((d / "falta").string()), "");
}

TEST(FileDevice, OpenReadWriteAndClose) {
  tovra::test::temp_dir d;
  using velk::archive::v6::open_mode;
  struct caso {
    const char* nome;
    std::string caminho;
    bool exclusivo;
    bool abre;
  };
  std::ofstream(d / "existente") << "conteúdo antigo";
  const caso casos[] = {
      {"diretório ausente", (d / "falta" / "a").string(), true, false},
      {"caminho vazio", "", true, false},
      {"existente, exclusivo", (d / "existente").string(), true, false},
      {"link", (d / "link").string(), false, false},
      {"novo", (d / "novo").string(), true, true},
  };
  fs::create_symlink(d / "existente", d / "link");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    file_device_impl dispositivo(c.caminho, c.exclusivo);
    stack s;
    EXPECT_EQ(dispositivo.open(open_mode::write, s), c.abre);
    EXPECT_EQ(debug_message(s), c.abre ? "" : "Não foi possível abrir o arquivo para escrita");
  }
  struct stat st {};
  ASSERT_EQ(::stat((d / "novo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  {
    file_device_impl dispositivo((d / "existente").string(), false);
    stack s;
    ASSERT_TRUE(dispositivo.open(open_mode::write, s));
    EXPECT_EQ(fs::file_size(d / "existente"), 0u);  // truncated
    char buf[4];
    EXPECT_EQ(dispositivo.read(buf, sizeof buf, s), 0u);
    EXPECT_EQ(debug_message(s), "Operação de leitura não é suportada pelo file_device_impl");
    s.reset();
    EXPECT_EQ(dispositivo.write("abcde", 5, s), 5u);
    EXPECT_FALSE(s.failed());
  }  // destroyed while open: closed, bytes on disk
  EXPECT_EQ(fs::file_size(d / "existente"), 5u);

  file_device_impl cheio("/dev/full", false);
  stack s;
  ASSERT_TRUE(cheio.open(open_mode::write, s));
  EXPECT_EQ(cheio.write("abc", 3, s), 0u);
  EXPECT_EQ(debug_message(s), "Falha ao gravar dados no disco");
  EXPECT_EQ(s.size(), 1u);
  stack depois;
  EXPECT_EQ(cheio.write("", 0, depois), 0u);  // failure is sticky
  EXPECT_EQ(debug_message(depois), "Falha ao gravar dados no disco");
  cheio.close();
}

}  // namespace
}  // namespace tovra::app::servico::detail
