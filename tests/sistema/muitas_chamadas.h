#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "servidor_tovra.h"
#include "support/kanten_client.h"

// What the whole-system tests of many calls at once share: kanten clients
// opened and sent to in bulk, a server whose endpoint takes them all, its
// mapped address space, and its lines about one document.
namespace tovra::test::sistema {

// The lines of the server's output that name `texto` (a document's key), for
// a failure's message.
inline std::string linhas_com(const std::string& log, const std::string& texto) {
  std::string linhas;
  for (std::size_t p = log.find(texto); p != std::string::npos && linhas.size() < 6000; p = log.find(texto, p + 1)) {
    const auto antes = log.rfind('\n', p);
    const auto inicio = antes == std::string::npos ? 0 : antes + 1;
    const auto fim = std::min(log.find('\n', p), log.size());
    linhas += log.substr(inicio, fim - inicio) + "\n";
    p = fim;
  }
  return linhas;
}

// A kanten client on a connection of its own, and whether the server closed
// that connection instead of its handshake (as it closes one it has no
// memory to take); a handshake neither done nor refused so fails the test.
struct conexao_kanten {
  kanten_client cliente;
  bool fechada = false;
};

inline conexao_kanten conectar_ou_fechada(std::uint16_t porta, std::uint16_t versao) {
  auto c = kanten_client::conectar(porta);
  EXPECT_TRUE(c.has_value());
  if (!c) return {kanten_client::adotar(-1)};
  if (c->handshake(versao)) return {std::move(*c)};
  const bool fechada = c->fechado_pelo_servidor(std::chrono::milliseconds(0));
  EXPECT_TRUE(fechada) << "no handshake, the connection still open, at version " << versao;
  return {std::move(*c), fechada};
}

inline kanten_client conectar(std::uint16_t porta, std::uint16_t versao) {
  auto c = conectar_ou_fechada(porta, versao);
  EXPECT_FALSE(c.fechada) << "connection closed before its handshake, at version " << versao;
  return std::move(c.cliente);
}

// A server whose one endpoint at the double, and whose exchanges of all
// endpoints together, take a thousand exchanges at once, and whose
// connections to the double, hundreds at a time on a machine of two
// processors, wait for it as long as the settings allow.
inline opcoes_servidor opcoes_mil_envios() {
  opcoes_servidor opcoes{20000, 60000, 4, {}};
  opcoes.campos_extras = R"("opt_max_envios_por_web_service": 1000, "opt_max_envios_em_andamento": 1000, )"
                         R"("opt_timeout_conexao_receita_ms": 60000)";
  return opcoes;
}

// `n` clients, each handshaken on a connection of its own.
inline std::vector<kanten_client> conectar_muitos(std::uint16_t porta, int n, std::uint16_t versao) {
  std::vector<kanten_client> clientes;
  clientes.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n && !testing::Test::HasFailure(); ++i) clientes.push_back(conectar(porta, versao));
  return clientes;
}

// Clients `de` to `ate` each send the authorisation of NFC-e `base` plus
// its index, without waiting for the answers.
inline void enviar_autorizacoes(std::vector<kanten_client>& clientes, int de, int ate, const std::string& empresa,
                                std::uint32_t base, std::uint16_t versao) {
  for (int i = de; i < ate; ++i)
    ASSERT_TRUE(clientes[i].enviar(kanten::pedido(kanten::pedidos::autorizar_nfce(empresa, base + i), versao))) << i;
}

// The address space the process has mapped, in bytes, from its status file.
inline std::uint64_t espaco_mapeado(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string linha;
  while (std::getline(status, linha))
    if (linha.rfind("VmSize:", 0) == 0) return std::stoull(linha.substr(7)) * 1024;
  return 0;
}

}  // namespace tovra::test::sistema
