#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grpc/service/xml/download_xml.h"
#include "support/temp_dir.h"

// How the download cuts its archive file into the messages of the stream.
namespace {

using tovra::app::grpc::service::xml::ler_pedaco;
using tovra::app::grpc::service::xml::pedaco;
using tovra::app::grpc::service::xml::tamanho_pedaco;

TEST(download_pedaco, chunks_of_one_mebibyte_then_the_end) {
  tovra::test::temp_dir dir("tovra-pedaco");
  const struct {
    std::size_t tamanho;
    std::vector<std::size_t> pedacos;
  } casos[] = {{0, {}},
               {10, {10}},
               {tamanho_pedaco, {tamanho_pedaco}},
               {tamanho_pedaco + 1, {tamanho_pedaco, 1}},
               {2 * tamanho_pedaco + tamanho_pedaco / 2, {tamanho_pedaco, tamanho_pedaco, tamanho_pedaco / 2}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tamanho);
    std::string conteudo(c.tamanho, '\0');
    for (std::size_t i = 0; i < c.tamanho; ++i) conteudo[i] = static_cast<char>(i * 7 + i / 251);
    const auto caminho = dir / ("a" + std::to_string(c.tamanho));
    std::ofstream(caminho, std::ios::binary) << conteudo;
    std::ifstream arquivo(caminho, std::ios::binary);
    std::vector<std::size_t> lidos;
    std::string juntos, destino;
    for (int i = 0; i < 10; ++i) {
      const auto r = ler_pedaco(arquivo, destino);
      if (r != pedaco::dados) {
        EXPECT_EQ(r, pedaco::fim);
        EXPECT_TRUE(destino.empty());
        break;
      }
      lidos.push_back(destino.size());
      juntos += destino;
    }
    EXPECT_EQ(lidos, c.pedacos);
    EXPECT_TRUE(juntos == conteudo);
  }
}

// A file that cannot be read (here a directory: EISDIR) is an error, never
// the end of the archive.
TEST(download_pedaco, read_error_is_not_the_end) {
  tovra::test::temp_dir dir("tovra-pedaco");
  std::filesystem::create_directory(dir / "d");
  std::ifstream arquivo(dir / "d", std::ios::binary);
  ASSERT_FALSE(arquivo.fail());
  std::string destino = "resto";
  EXPECT_EQ(ler_pedaco(arquivo, destino), pedaco::erro);
  EXPECT_TRUE(destino.empty());
}

}  // namespace
