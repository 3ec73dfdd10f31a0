#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cliente_e2e.h"
#include "galera_cluster.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

// Eight print-service clients, four on each of two servers on two nodes of
// the cluster, draining a queue that jobs keep joining through both servers
// and through the nodes themselves: every job reaches one client once.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
using DOCe = tovra::grpc::service::DOCe::Stub;
using Empresa = tovra::grpc::service::Empresa::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using sistema::chamar;

// Per round, half of the documents' print jobs and e-mails are queued
// through the two servers before the clients poll and half while they poll,
// and two feeders insert e-mails straight through nodes 1 and 3 meanwhile:
// write sets of other nodes that reach the claims' rows and their
// neighbours in the queues' indexes while the claims commit, so that
// claims on one node are aborted and replayed by the cluster. Each round
// every job queued is handed out exactly once and none is left.
TEST(galera_e2e, cada_trabalho_a_um_cliente_com_quatro_clientes_por_servidor) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  mundo& m = mundo::obter();
  servidores_dois_nos servidores;
  ASSERT_TRUE(servidores.iniciados()) << servidores.err();
  auto [a, b] = servidores.ambos();
  m.gravar_arquivos_programa();
  const std::uint16_t portas[] = {a.porta_grpc(), b.porta_grpc()};
  const std::string cnpj = pedidos::cnpj_mundo;
  const std::string banco = m.base_principal().name();
  const std::string empresa = std::to_string(m.empresa().get_id());

  // The documents, authorised through both servers, each with a letter, so
  // that EnviarEmail queues its e-mail.
  constexpr std::uint32_t primeiro = 7101, documentos = 100;
  std::vector<std::string> chaves(documentos);
  {
    std::vector<std::thread> emissores;
    std::mutex trava;
    std::vector<std::string> erros;
    for (std::uint32_t e = 0; e < 4; ++e) {
      emissores.emplace_back([&, e] {
        for (std::uint32_t i = e; i < documentos; i += 4) {
          const std::uint32_t n = primeiro + i;
          const auto porta = portas[n % 2];
          const std::string k = pedidos::chave_de(modelo::nfe, n);
          tovra::grpc::response::doce::AutorizarXml ra;
          const auto st = chamar(porta, &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), ra, 60s);
          tovra::grpc::response::doce::CartaCorrecao rc;
          const auto sc = st.ok() && ra.situacao() == gdata::SITUACAO_AUTORIZADO
                              ? chamar(porta, &DOCe::CartaCorrecao, pedidos::pedido_carta_correcao(k, cnpj), rc)
                              : st;
          std::lock_guard<std::mutex> g(trava);
          chaves[i] = k;
          if (!sc.ok() || rc.codigo_resposta() != 135) erros.push_back(k + ": " + sc.error_message());
        }
      });
    }
    for (auto& t : emissores) t.join();
    ASSERT_TRUE(erros.empty()) << erros.size() << " documents not ready, one: " << erros.front();
  }

  const auto restantes = [&] {
    auto c = conectar_no(1, banco);
    return test::query_value(c.get(),
                             "SELECT (SELECT COUNT(*) FROM email WHERE enviado = 0 OR data_reivindicacao IS NOT "
                             "NULL) + (SELECT COUNT(*) FROM impressao WHERE enviou = 0 OR data_reivindicacao IS NOT "
                             "NULL)");
  };
  // 60,000 by default, a minute or two; 300000 for a long run.
  const std::size_t pedidos_trabalhos = contagem_pedida("TOVRA_GALERA_FILA_TRABALHOS", 60000, 10'000'000);
  const contadores_wsrep antes[] = {ler_contadores(1), ler_contadores(2)};
  const auto inicio = std::chrono::steady_clock::now();
  std::size_t rodadas = 0, esperados_total = 0, recebidos_total = 0, repetidos_total = 0, perdidos_total = 0;
  std::size_t consultas = 0, falhas = 0, deixados = 0, rodadas_com_repetidos = 0;
  std::map<std::string, std::size_t> mensagens;
  std::vector<std::string> exemplos;
  while (recebidos_total < pedidos_trabalhos && rodadas < 10'000) {
    ++rodadas;
    // The last round's rows are all sent and settled (checked below).
    m.executar("DELETE FROM impressao");
    m.executar("DELETE FROM email");
    std::mutex trava;
    std::multiset<std::string> esperados;
    std::vector<std::string> erros;
    auto enfileirar = [&](std::uint32_t de, std::uint32_t ate) {
      for (std::uint32_t i = de; i < ate; ++i) {
        const std::string& k = chaves[i];
        const auto imprimir = pedidos::pedido_imprimir(k, cnpj);
        tovra::grpc::response::empresa::Imprimir ri;
        const auto si = chamar(portas[(i + rodadas) % 2], &Empresa::Imprimir, imprimir, ri);
        const auto email = pedidos::pedido_enviar_email(k, cnpj);
        tovra::grpc::response::empresa::EnviarEmail re;
        const auto se = chamar(portas[(i + rodadas + 1) % 2], &Empresa::EnviarEmail, email, re);
        std::lock_guard<std::mutex> g(trava);
        if (si.ok()) esperados.insert("impressao " + k);
        if (se.ok()) esperados.insert("email " + k);
        if (!si.ok()) erros.push_back("imprimir " + k + ": " + si.error_message());
        if (!se.ok()) erros.push_back("e-mail " + k + ": " + se.error_message());
      }
    };
    auto em_paralelo = [&](std::uint32_t de, std::uint32_t ate) {
      std::vector<std::thread> t;
      const std::uint32_t parte = (ate - de + 3) / 4;
      for (std::uint32_t p = de; p < ate; p += parte) t.emplace_back(enfileirar, p, std::min(ate, p + parte));
      for (auto& x : t) x.join();
    };
    em_paralelo(0, documentos / 2);
    std::atomic<bool> parar{false}, fim_alimentadores{false};
    figuras f;
    {
      clientes_impressao clientes(portas, parar, true, 4, 90s);
      std::vector<std::thread> alimentadores;
      for (int no : {1, 3}) {
        alimentadores.emplace_back([&, no] {
          auto c = conectar_no(no, banco);
          for (std::uint32_t i = static_cast<std::uint32_t>(no); !fim_alimentadores && i < 2 * documentos; i += 2) {
            const std::string& k = chaves[(i + rodadas) % documentos];
            const std::string sql =
                "INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, "
                "tipo_documento) VALUES (" +
                empresa + ", '" + k + "', 'cliente@exemplo.com.br', '', '', 1, 10, 0, 2)";
            if (mysql_query(c.get(), sql.c_str()) == 0) {
              std::lock_guard<std::mutex> g(trava);
              esperados.insert("email " + k);
            }
            std::this_thread::sleep_for(3ms);
          }
        });
      }
      em_paralelo(documentos / 2, documentos);
      fim_alimentadores = true;
      for (auto& t : alimentadores) t.join();
      parar = true;
      f = clientes.juntar();
    }
    // Confirmations run once the replies went out; a claim left unsettled
    // would lapse and be handed out again to no one here.
    const bool assentado = sistema::esperar([&] { return restantes() == "0"; }, 30s);
    if (!assentado) ++deixados;
    std::multiset<std::string> perdidos, repetidos;
    std::set_difference(esperados.begin(), esperados.end(), f.recebidos.begin(), f.recebidos.end(),
                        std::inserter(perdidos, perdidos.end()));
    std::set_difference(f.recebidos.begin(), f.recebidos.end(), esperados.begin(), esperados.end(),
                        std::inserter(repetidos, repetidos.end()));
    esperados_total += esperados.size();
    recebidos_total += f.recebidos.size();
    repetidos_total += repetidos.size();
    rodadas_com_repetidos += !repetidos.empty();
    perdidos_total += perdidos.size();
    consultas += f.consultas;
    falhas += f.falhas;
    for (const auto& [texto, n] : f.mensagens) mensagens[texto] += n;
    for (const auto& e : erros) ++mensagens["ao enfileirar: " + e.substr(e.find(": ") + 2)];
    for (const auto& job : repetidos) {
      if (exemplos.size() >= 10) break;
      std::string quem;
      for (const auto& q : f.quem[job]) quem += " " + q;
      exemplos.push_back("round " + std::to_string(rodadas) + ": " + job + " to" + quem);
    }
    if (!assentado) exemplos.push_back("round " + std::to_string(rodadas) + ": rows left unsettled: " + restantes());
  }
  const auto segundos =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
  const contadores_wsrep depois[] = {ler_contadores(1), ler_contadores(2)};
  std::printf(
      "galera, 4 + 4 clients: %zu rounds in %lld s, %zu jobs queued, %zu handed out, %zu twice (in %zu rounds), "
      "%zu lost, %zu polls, %zu failed%s\n",
      rodadas, static_cast<long long>(segundos), esperados_total, recebidos_total, repetidos_total,
      rodadas_com_repetidos, perdidos_total, consultas, falhas, resumo(mensagens).c_str());
  imprimir_contadores("galera, 4 + 4 clients", antes, depois);
  // A claim that found rows of its own taken by another once both had
  // committed says so; those rows reached the other claim's client alone.
  for (auto* s : {&a, &b}) {
    const std::size_t tomadas = reivindicacoes_tomadas(s->err());
    std::printf("galera, 4 + 4 clients: server %c: %zu claims found rows taken by another after their COMMIT\n",
                s == &a ? 'A' : 'B', tomadas);
  }
  for (const auto& e : exemplos) std::printf("  %s\n", e.c_str());
  EXPECT_EQ(repetidos_total, 0u) << "jobs handed out twice";
  EXPECT_EQ(perdidos_total, 0u) << "jobs lost";
  EXPECT_EQ(deixados, 0u) << "rounds that left claims unsettled";
  EXPECT_GE(recebidos_total, pedidos_trabalhos);
  EXPECT_LE(falhas * 100, consultas) << resumo(mensagens);
  EXPECT_EQ(sistema::parar_todos({&a, &b}), "");
}

}  // namespace
}  // namespace tovra::test::cancelamento
