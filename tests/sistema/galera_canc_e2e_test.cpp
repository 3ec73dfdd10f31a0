#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cliente_e2e.h"
#include "galera_cluster.h"
#include "mundo.h"
#include "support/mariadb.h"
#include "support/process.h"

// Three cancellation daemons on each of nodes 1 and 2 working through the
// same stored requests, round after round: each request is sent to the
// authority once, none is left, and both nodes hold every document
// cancelled with the authority's protocol and answer.
namespace tovra::test::cancelamento {
namespace {

using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

// The cancellation events the double received, per key.
std::map<std::string, std::size_t> envios_por_chave(const sefaz::sefaz_double& duplo) {
  std::map<std::string, std::size_t> envios;
  for (const auto& r : duplo.requisicoes()) {
    if (r.servico != sefaz::servico::evento || r.conteudo.find("110111") == std::string::npos) continue;
    const auto p = r.conteudo.find("<chNFe>");
    if (p != std::string::npos) ++envios[r.conteudo.substr(p + 7, 44)];
  }
  return envios;
}

// Per round, the documents are authorised at the double and their requests
// stored at once, half through node 1 and half through node 2, so that the
// six daemons' passes list them together and race for each claim, on one
// node and across the two. A claim another took, on either node, must not
// send; one it holds must not be lost.
TEST(galera_e2e, cada_pedido_de_cancelamento_enviado_uma_vez_com_tres_daemons_por_no) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  const std::string banco = m.base_principal().name();
  constexpr int por_no = 3, espera_ms = 20;
  std::vector<std::unique_ptr<background_process>> daemons;
  for (int no : {1, 2}) {
    for (int i = 0; i < por_no; ++i) {
      std::string saida;
      daemons.push_back(iniciar_canc_no(no, espera_ms, saida));
      ASSERT_TRUE(daemons.back()) << "node " << no << ":\n" << saida;
    }
  }
  m.gravar_arquivos_programa();

  auto no1 = conectar_no(1, banco);
  const auto restantes = [&] {
    return test::query_value(
        no1.get(),
        "SELECT COUNT(*) FROM pedido_cancelamento WHERE data_resposta IS NULL OR data_reivindicacao IS NOT NULL");
  };
  const auto vivos = [&] {
    for (const auto& d : daemons)
      if (!d->running()) return false;
    return true;
  };
  // The stored code of a cancelled document.
  const std::string cancelado = "7";
  // 2,000 by default, about a minute and a half; 20000 for a long run.
  const std::size_t pedidos = contagem_pedida("TOVRA_GALERA_CANC_PEDIDOS", 2000, 100'000);
  constexpr std::uint32_t por_rodada = 20, primeiro = 40001;
  const contadores_wsrep antes[] = {ler_contadores(1), ler_contadores(2)};
  const auto inicio = std::chrono::steady_clock::now();
  std::size_t rodadas = 0, feitos = 0, duas_vezes = 0, nunca = 0, deixados = 0, divergentes = 0;
  std::vector<std::string> exemplos;
  while (feitos < pedidos && vivos()) {
    const std::uint32_t base = primeiro + static_cast<std::uint32_t>(rodadas) * por_rodada;
    ++rodadas;
    std::vector<std::string> chaves;
    for (std::uint32_t n = base; n < base + por_rodada; ++n) {
      m.autorizar(modelo::nfe, n);
      chaves.push_back(chave(modelo::nfe, n).to_string());
    }
    for (int no : {1, 2}) {
      std::string valores;
      for (std::size_t i = static_cast<std::size_t>(no - 1); i < chaves.size(); i += 2) {
        valores += std::string(valores.empty() ? "" : ", ") + "('" + m.cnpj.to_string() + "', '" + chaves[i] +
                   "', 'Cancelamento por erro de digitacao')";
      }
      auto c = conectar_no(no, banco);
      const std::string sql = "INSERT INTO pedido_cancelamento (cnpj, chave, justificativa) VALUES " + valores;
      ASSERT_EQ(mysql_query(c.get(), sql.c_str()), 0) << mysql_error(c.get());
    }
    const bool fechados = sistema::esperar([&] { return !vivos() || restantes() == "0"; }, 60s) && vivos();
    if (!fechados) {
      ++deixados;
      exemplos.push_back("round " + std::to_string(rodadas) + ": requests left open: " + restantes());
    }
    const auto envios = envios_por_chave(m.sefaz());
    for (const auto& k : chaves) {
      const auto e = envios.find(k);
      const std::size_t n = e == envios.end() ? 0 : e->second;
      duas_vezes += n > 1;
      nunca += n == 0;
      if (n != 1 && exemplos.size() < 10)
        exemplos.push_back("round " + std::to_string(rodadas) + ": " + k + " sent " + std::to_string(n) + " times");
    }
    for (int no : {1, 2}) {
      const auto lidos = ler_no(no, chaves);
      for (const auto& k : chaves) {
        const std::string protocolo = m.sefaz().protocolo_evento(k, "110111").value_or("");
        const auto l = lidos.find(k);
        const guardado_no g = l == lidos.end() ? guardado_no{} : l->second;
        const bool igual = !protocolo.empty() && g.situacao == cancelado && g.protocolo_cancelamento == protocolo &&
                           g.resposta_cancelamento.find("<nProt>" + protocolo + "</nProt>") != std::string::npos &&
                           g.resposta_cancelamento.find(k) != std::string::npos;
        if (igual) continue;
        ++divergentes;
        if (exemplos.size() < 10)
          exemplos.push_back("round " + std::to_string(rodadas) + ": " + k + " on node " + std::to_string(no) +
                             ": situacao " + g.situacao + ", protocol " + g.protocolo_cancelamento + ", the double's " +
                             protocolo);
      }
    }
    feitos += chaves.size();
  }
  const auto segundos =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
  const contadores_wsrep depois[] = {ler_contadores(1), ler_contadores(2)};
  std::size_t tomadas = 0;
  for (const auto& d : daemons) tomadas += reivindicacoes_tomadas(d->err_so_far());
  std::printf(
      "galera, 3 + 3 tovra-canc: %zu rounds in %lld s, %zu requests, %zu sent twice or more, %zu never sent, %zu "
      "rounds left requests open, %zu rows or answers unlike the double's, %zu claims found taken by another after "
      "their write\n",
      rodadas, static_cast<long long>(segundos), feitos, duas_vezes, nunca, deixados, divergentes, tomadas);
  imprimir_contadores("galera, 3 + 3 tovra-canc", antes, depois);
  for (const auto& e : exemplos) std::printf("  %s\n", e.c_str());
  EXPECT_TRUE(vivos()) << "a daemon ended during the rounds";
  EXPECT_EQ(duas_vezes, 0u) << "requests sent more than once";
  EXPECT_EQ(nunca, 0u) << "requests never sent";
  EXPECT_EQ(deixados, 0u) << "rounds that left requests open";
  EXPECT_EQ(divergentes, 0u) << "stored rows or answers unlike the double's";
  EXPECT_GE(feitos, pedidos);
  for (auto& d : daemons) {
    if (!d->send_signal(SIGTERM)) continue;
    const auto r = d->wait(30s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
