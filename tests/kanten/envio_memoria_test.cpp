// What a large download answer costs the server in memory, from the archive's
// file to the socket: the file is sent a piece at a time, never held whole.
// Measured as the process's peak resident size (reset before the answer),
// so the output buffer's own heap blocks count; it runs apart from the
// other kanten tests.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kanten/connection.h"
#include "kanten/event/sendmessage.h"
#include "kanten/processo/xml/envio_arquivo.h"
#include "kanten/processo/xml/xml.h"
#include "kanten/server.h"
#include "support/kanten_client.h"
#include "support/temp_dir.h"

namespace {

namespace nk = tovra::network::kanten;
namespace ak = tovra::app::kanten;
namespace ctx = velk::io::v6::context;
using std::chrono::milliseconds;
using tovra::test::kanten_client;

constexpr std::size_t tamanho_arquivo = 48u << 20;

std::string& caminho_arquivo() {
  static std::string caminho;
  return caminho;
}

std::uint8_t byte_em(std::size_t i) { return static_cast<std::uint8_t>((i * 131u) % 251u); }

// Type 68: the archive sent as the download process sends it, as message
// type 39.
void processo_download(ak::connection::handle conexao, nk::message&) {
  auto arquivo = ak::processo::detail::abrir_arquivo_download(velk::io::v6::path(caminho_arquivo()),
                                                              ak::processo::detail::maior_arquivo_download);
  if (!arquivo) return;
  (void)ak::processo::detail::enviar_arquivo_download(std::move(conexao), std::move(arquivo.value()),
                                                      &ak::connection::concluir_envio);
}

// A /proc/self/status field in kB.
std::optional<std::size_t> status_kb(const std::string& campo) {
  std::ifstream status("/proc/self/status");
  std::string linha;
  while (std::getline(status, linha)) {
    if (linha.rfind(campo + ":", 0) == 0) return std::strtoull(linha.c_str() + campo.size() + 1, nullptr, 10);
  }
  return std::nullopt;
}

// Starts the peak resident size over from the current one.
bool zerar_pico() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return false;
  const bool escrito = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return escrito;
}

TEST(kanten_envio_memoria, resposta_de_download_nunca_guarda_o_arquivo_inteiro) {
  tovra::test::temp_dir pasta("tovra-envio-memoria");
  caminho_arquivo() = (pasta / "arquivo.zip").string();
  {
    std::string conteudo(tamanho_arquivo, '\0');
    for (std::size_t i = 0; i < conteudo.size(); ++i) conteudo[i] = static_cast<char>(byte_em(i));
    tovra::test::write_file(caminho_arquivo(), conteudo);
  }

  if (!zerar_pico()) GTEST_SKIP() << "/proc/self/clear_refs cannot be written: the peak cannot be measured here";
  ak::connection::configuracao c;
  c.espera = ctx::timeout(10000);
  ak::connection::definir_configuracao(c);
  ak::connection::registrar_processo(10, &processo_download);
  ctx::runner runner{milliseconds(100)};
  ASSERT_TRUE(runner.start());
  auto servidor = ak::server::criar(runner);
  ASSERT_TRUE(servidor);
  ASSERT_TRUE(servidor.value().escutar({velk::network::v8::ipv4_protocol::address::from_loopback(), 0}));
  // The workers stop and the server closes however the test ends.
  struct execucao {
    execucao(ctx::runner& r, ak::server& s) : runner(r), servidor(s) {}
    ctx::runner& runner;
    ak::server& servidor;
    std::atomic<bool> rodando{true};
    std::vector<std::thread> trabalhadores;
    ~execucao() {
      rodando = false;
      for (auto& t : trabalhadores) t.join();
      (void)servidor.fechar();
      (void)runner.stop();
    }
  } em_execucao(runner, servidor.value());
  for (int i = 0; i < 2; ++i) {
    em_execucao.trabalhadores.emplace_back([&] {
      while (em_execucao.rodando) {
        (void)runner.run();
        std::this_thread::sleep_for(milliseconds(1));
      }
    });
  }
  auto cliente = kanten_client::conectar(servidor.value().endereco_local().value().port);
  ASSERT_TRUE(cliente);
  ASSERT_TRUE(cliente->handshake());

  ASSERT_TRUE(zerar_pico());
  const std::size_t antes = status_kb("VmRSS").value();
  ASSERT_TRUE(cliente->enviar(kanten_client::enquadrar(68, "")));
  // Read in small pieces, checked as they come, so the client holds no copy.
  const std::string cabecalhos = cliente->ler(16, milliseconds(10000));
  EXPECT_EQ(cabecalhos, kanten_client::u32(tamanho_arquivo + 10) + kanten_client::u16(3) +
                            kanten_client::u32(tamanho_arquivo + 4) + kanten_client::u16(39) +
                            kanten_client::u32(tamanho_arquivo));
  std::size_t lidos = 0;
  std::size_t diferentes = 0;
  while (lidos < tamanho_arquivo) {
    const std::string parte = cliente->ler(std::min<std::size_t>(64u << 10, tamanho_arquivo - lidos));
    if (parte.empty()) break;
    for (std::size_t i = 0; i < parte.size(); ++i)
      diferentes += static_cast<std::uint8_t>(parte[i]) != byte_em(lidos + i);
    lidos += parte.size();
  }
  const std::size_t pico = status_kb("VmHWM").value();

  EXPECT_EQ(lidos, tamanho_arquivo);
  EXPECT_EQ(diferentes, 0u);
  const std::size_t usado = (pico - antes) * 1024;
  RecordProperty("peak_bytes", std::to_string(usado));
  // A few pieces of the file and the client's own buffers, far below one copy.
  EXPECT_LE(usado, tamanho_arquivo / 8) << usado << " bytes at the peak for an archive of " << tamanho_arquivo;
}

}  // namespace
