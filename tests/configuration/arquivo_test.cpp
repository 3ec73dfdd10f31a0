#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "configuration/arquivo.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
namespace cfg = tovra::app::configuration;
namespace io = velk::io::v6;
using cfg::type::error::general;

namespace {

void escrever(const fs::path& p, const std::string& conteudo, mode_t modo = 0600) {
  tovra::test::write_file(p, conteudo, modo);
}

io::path caminho(const fs::path& p) { return io::path{p.string()}; }

// The failure code of a read, or -1 when it succeeded.
int codigo_leitura(const fs::path& p) {
  auto r = cfg::ler_arquivo(caminho(p));
  if (r) return -1;
  const auto* e = r.get_error().get_if<general>();
  if (e == nullptr) {
    ADD_FAILURE() << "not a file check failure: " << r.get_error().get_message();
    return -2;
  }
  EXPECT_EQ(e->get_path().to_string(), p.string());
  return e->get_code();
}

class configuracao_arquivo : public ::testing::Test {
 protected:
  tovra::test::temp_dir dir{"tovra-config"};
};

TEST_F(configuracao_arquivo, checked_read_refuses_what_may_not_be_used) {
  escrever(dir / "ok.json", "{}");
  ::mkdir((dir / "pasta.json").c_str(), 0600);
  fs::create_symlink(dir / "ok.json", dir / "link.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  escrever(dir / "0644.json", "{}", 0644);
  escrever(dir / "0400.json", "{}", 0400);
  escrever(dir / "0700.json", "{}", 0700);
  escrever(dir / "0601.json", "{}", 0601);
  escrever(dir / "4600.json", "{}", 04600);
  escrever(dir / "vazio.json", "");
  escrever(dir / "limite.json", std::string(1048576, ' '));
  escrever(dir / "grande.json", std::string(1048577, ' '));

  struct caso {
    const char* nome;
    int codigo;
  };
  const caso casos[] = {
      {"ok.json", -1},
      {"vazio.json", -1},
      {"limite.json", -1},
      {"ausente.json", general::not_found},
      {"pasta.json", general::type_differs},
      {"link.json", general::type_differs},
      {"fifo.json", general::type_differs},
      {"0644.json", general::permissions_differ},
      {"0400.json", general::permissions_differ},
      {"0700.json", general::permissions_differ},
      {"0601.json", general::permissions_differ},
      {"4600.json", general::permissions_differ},
      {"grande.json", general::too_large},
  };
  for (const auto& c : casos) EXPECT_EQ(codigo_leitura(dir / c.nome), c.codigo) << c.nome;

  auto limite = cfg::ler_arquivo(caminho(dir / "limite.json"));
  ASSERT_TRUE(limite);
  EXPECT_EQ(limite.value().size(), 1048576u);
  EXPECT_TRUE(cfg::ler_arquivo(caminho(dir / "vazio.json")).value().empty());
}

TEST_F(configuracao_arquivo, file_of_another_owner_is_refused_even_when_readable) {
  if (::getuid() != 0) GTEST_SKIP() << "chown to another user needs root";
  escrever(dir / "outro.json", "{}");
  ASSERT_EQ(::chown((dir / "outro.json").c_str(), 65534, 65534), 0);
  EXPECT_EQ(codigo_leitura(dir / "outro.json"), general::owner_differs);
  EXPECT_EQ(cfg::gravar_arquivo(caminho(dir / "outro.json"), velk::core::v6::byte_array("x"))
                .get_error()
                .get_if<general>()
                ->get_code(),
            general::owner_differs);
}

TEST_F(configuracao_arquivo, messages_name_the_code_and_the_path) {
  const fs::path p = dir / "backup.json";
  auto r = cfg::ler_arquivo(caminho(p));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_message(), "Arquivo não encontrado: " + p.string());
  escrever(p, std::string(1048577, 'x'));
  EXPECT_EQ(cfg::ler_arquivo(caminho(p)).get_error().get_message(), "Arquivo é muito grande: " + p.string());
  EXPECT_EQ(general(9, io::path{"/x"}).message(),
            "Erro desconhecido: tovra::app::configuration::type::error::general::code(9): /x");
}

TEST_F(configuracao_arquivo, invalid_kind_gives_a_path_outside_the_directory) {
  const auto p = cfg::obter_caminho_arquivo(static_cast<tovra::configuration::kind>(13));
  EXPECT_EQ(p.to_string(), "/Configuracao/Invalida");
  EXPECT_EQ(cfg::ler_arquivo(p).get_error().get_message(), "Arquivo não encontrado: /Configuracao/Invalida");
  const auto backup = cfg::obter_caminho_arquivo(tovra::configuration::kind::tovra_backup);
  EXPECT_EQ(backup.to_string(), cfg::diretorio().cd("backup.json").to_string());
  EXPECT_EQ(backup.get_file_name(), "backup.json");
}

// The directory is resolved once per process, so each check runs in a fresh
// process started for it alone.
TEST(configuracao_diretorio, default_and_environment_override) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto caminho_de = [](const char* valor) {
    if (valor == nullptr)
      ::unsetenv("TOVRA_CONFIG_DIR");
    else
      ::setenv("TOVRA_CONFIG_DIR", valor, 1);
    const std::string p = cfg::obter_caminho_arquivo(tovra::configuration::kind::database).to_string();
    std::fputs(p.c_str(), stderr);
    std::exit(0);
  };
  EXPECT_EXIT(caminho_de(nullptr), ::testing::ExitedWithCode(0), "^/etc/opt/maronvelis/tovra/database.json$");
  EXPECT_EXIT(caminho_de("/tmp/cfg/"), ::testing::ExitedWithCode(0), "^/tmp/cfg/database.json$");
  EXPECT_EXIT(caminho_de("relativo"), ::testing::ExitedWithCode(0), "^/etc/opt/maronvelis/tovra/database.json$");
}

TEST_F(configuracao_arquivo, checked_write_creates_with_0600_and_replaces_the_content) {
  const mode_t anterior = ::umask(0077);
  const fs::path p = dir / "backup.json";
  const bool criado = cfg::gravar_arquivo(caminho(p), velk::core::v6::byte_array("conteudo longo")).has_value();
  ::umask(anterior);
  ASSERT_TRUE(criado);
  struct stat info {};
  ASSERT_EQ(::stat(p.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_TRUE(cfg::gravar_arquivo(caminho(p), velk::core::v6::byte_array("curto")));
  EXPECT_EQ(cfg::ler_arquivo(caminho(p)).value().to_string(), "curto");

  escrever(dir / "0644.json", "antigo", 0644);
  auto r = cfg::gravar_arquivo(caminho(dir / "0644.json"), velk::core::v6::byte_array("novo"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.get_error().get_if<general>()->get_code(), general::permissions_differ);

  // A link at the file's place is refused and its target left alone.
  escrever(dir / "alvo.json", "alvo");
  fs::create_symlink(dir / "alvo.json", dir / "link.json");
  auto l = cfg::gravar_arquivo(caminho(dir / "link.json"), velk::core::v6::byte_array("novo"));
  ASSERT_FALSE(l);
  EXPECT_EQ(l.get_error().get_if<general>()->get_code(), general::type_differs);
  EXPECT_EQ(cfg::ler_arquivo(caminho(dir / "alvo.json")).value().to_string(), "alvo");

  ::mkdir((dir / "pasta.json").c_str(), 0600);
  EXPECT_EQ(cfg::gravar_arquivo(caminho(dir / "pasta.json"), velk::core::v6::byte_array("x"))
                .get_error()
                .get_if<general>()
                ->get_code(),
            general::type_differs);
}

}  // namespace
