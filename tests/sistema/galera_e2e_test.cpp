#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "cliente_e2e.h"
#include "db/connections.h"
#include "galera_cluster.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "servico/standby/standby_empresa.h"
#include "sql/database.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tovra/grpc/request/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"
#include "velk/log/capturing.h"
#include "velk/log/log.h"
#include "velk/log/rules.h"

// Two real servers, each on its own node of a three-node Galera cluster on
// loopback (this program starts it, in the build tree): authorisations
// through both at once, print-service clients polling both while jobs are
// queued through both, a node killed and started again under load, two
// cancellation daemons on two nodes, and two operations of one document
// through the two, the authority's outcome stored whichever comes last.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
using DOCe = tovra::grpc::service::DOCe::Stub;
using Empresa = tovra::grpc::service::Empresa::Stub;
using Info = tovra::grpc::service::Info::Stub;
using PrintService = tovra::grpc::service::PrintService::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using sistema::chamar;

// Whether the node holds the document's row once it has applied what the
// cluster committed before. A row written through node 1 reaches the others
// a moment later, longer on a loaded machine; an update through another
// node before then finds no row and the save reads it again as another
// operation's outcome.
bool linha_aplicada_no(int no, const std::string& banco, const std::string& chave) {
  auto c = conectar_no(no, banco);
  const std::string consulta = "SELECT id FROM documento_eletronico WHERE chave = '" + chave + "'";
  if (mysql_query(c.get(), consulta.c_str()) != 0) {
    ADD_FAILURE() << mysql_error(c.get());
    return false;
  }
  MYSQL_RES* r = mysql_store_result(c.get());
  const bool presente = r != nullptr && mysql_fetch_row(r) != nullptr;
  if (r) mysql_free_result(r);
  return presente;
}

std::set<std::string> chaves_no(int no, const std::string& banco) {
  auto c = conectar_no(no, banco);
  std::set<std::string> chaves;
  if (mysql_query(c.get(), "SELECT chave FROM documento_eletronico") != 0) return chaves;
  MYSQL_RES* r = mysql_store_result(c.get());
  while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr) chaves.insert(row[0]);
  if (r) mysql_free_result(r);
  return chaves;
}

// Per key on the node: the stored situation and authorisation protocol
// ("" for none).
std::map<std::string, std::pair<int, std::string>> situacoes_no(int no, const std::string& banco) {
  auto c = conectar_no(no, banco);
  std::map<std::string, std::pair<int, std::string>> linhas;
  if (mysql_query(c.get(), "SELECT chave, situacao, protocolo_autorizacao FROM documento_eletronico") != 0)
    return linhas;
  MYSQL_RES* r = mysql_store_result(c.get());
  while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr)
    linhas[row[0]] = {std::atoi(row[1]), row[2] != nullptr ? row[2] : ""};
  if (r) mysql_free_result(r);
  return linhas;
}

TEST(galera_e2e, dois_servidores_em_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  mundo& m = mundo::obter();
  // Each reads "database.json" and "tovra_service.json" at start-up only.
  // The NF-e time-out also bounds how long the save of an answer waits for
  // its database: long enough for a killed node to be started again on a
  // loaded machine (most of a minute). Those saves hold a worker each while
  // they wait, not one of the threads that receive the calls: one of those
  // serves every call meanwhile.
  sistema::opcoes_servidor opcoes;
  opcoes.timeout_nfe_ms = 90000;
  opcoes.threads = 1;
  servidores_dois_nos servidores(opcoes);
  ASSERT_TRUE(servidores.iniciados()) << servidores.err();
  auto [a, b] = servidores.ambos();
  const std::uint16_t portas[] = {a.porta_grpc(), b.porta_grpc()};
  const std::string cnpj = pedidos::cnpj_mundo;
  const std::string banco = m.base_principal().name();

  // Authorised through both servers at once, and for each document a print
  // job and an e-mail queued through one server or the other while four
  // clients poll both.
  std::atomic<bool> enfileirados{false};
  std::multiset<std::string> esperados;
  std::set<std::string> autorizadas;
  std::vector<std::string> erros;
  std::mutex trava;
  {
    clientes_impressao clientes(portas, enfileirados);
    std::vector<std::thread> emissores;
    for (int e = 0; e < 4; ++e) {
      emissores.emplace_back([&, e] {
        for (std::uint32_t n = 6101 + static_cast<std::uint32_t>(e); n <= 6140; n += 4) {
          const auto de = portas[n % 2], outro = portas[(n + 1) % 2];
          const std::string k = pedidos::chave_de(modelo::nfe, n);
          tovra::grpc::response::doce::AutorizarXml ra;
          auto st = chamar(de, &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), ra, 60s);
          if (!st.ok() || ra.situacao() != gdata::SITUACAO_AUTORIZADO) {
            std::lock_guard<std::mutex> g(trava);
            erros.push_back("autorizar " + k + ": " + st.error_message());
            continue;
          }
          // The e-mail EnviarEmail queues is the letter's: the document gets
          // one first, which queues an e-mail of its own.
          tovra::grpc::response::doce::CartaCorrecao rc;
          const auto sc = chamar(de, &DOCe::CartaCorrecao, pedidos::pedido_carta_correcao(k, cnpj), rc);
          const bool carta = sc.ok() && rc.codigo_resposta() == 135;
          const auto imprimir = pedidos::pedido_imprimir(k, cnpj);
          tovra::grpc::response::empresa::Imprimir ri;
          const auto si = chamar(outro, &Empresa::Imprimir, imprimir, ri);
          const auto email = pedidos::pedido_enviar_email(k, cnpj);
          tovra::grpc::response::empresa::EnviarEmail re;
          const auto se = chamar(de, &Empresa::EnviarEmail, email, re);
          std::lock_guard<std::mutex> g(trava);
          autorizadas.insert(k);
          if (carta) esperados.insert("email " + k);
          if (!carta) erros.push_back("carta " + k + ": " + sc.error_message());
          if (si.ok()) esperados.insert("impressao " + k);
          if (se.ok()) esperados.insert("email " + k);
          if (!si.ok()) erros.push_back("imprimir " + k + ": " + si.error_message());
          if (!se.ok()) erros.push_back("e-mail " + k + ": " + se.error_message());
        }
      });
    }
    for (auto& t : emissores) t.join();
    enfileirados = true;
    const figuras f = clientes.juntar();
    std::printf(
        "galera: %zu polls (%zu via A, %zu via B), %zu failed (%zu via A, %zu via B), %zu jobs received, "
        "%zu expected%s\n",
        f.consultas, clientes.consultas(0), clientes.consultas(1), f.falhas, clientes.falhas(0), clientes.falhas(1),
        f.recebidos.size(), esperados.size(), resumo(f.mensagens).c_str());
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_EQ(autorizadas.size(), 40u);
    // Every job exactly once, none lost, whichever server handed it out.
    EXPECT_EQ(f.recebidos, esperados);
    EXPECT_EQ(esperados.size(), 120u);
    EXPECT_LE(f.falhas * 100, f.consultas) << resumo(f.mensagens);
    // A claim refused half-way through its rows is a conflict, run again.
    for (const auto& [texto, n] : f.mensagens) {
      EXPECT_EQ(texto.find("Driver-specific error"), std::string::npos) << n << "x " << texto;
    }
    EXPECT_GT(clientes.consultas(1), 0u);
  }
  // Each document once on every node, one authorisation of each at the double.
  for (int no = 1; no <= 3; ++no) {
    SCOPED_TRACE(no);
    EXPECT_EQ(chaves_no(no, banco), autorizadas);
  }
  for (const auto& k : autorizadas) {
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u) << k;
  }

  // Node 2 killed while both servers authorise and the clients poll: the
  // server on node 1 goes on; the server on node 2 answers every call it
  // cannot serve within 30 s with a clear error, and serves again by itself
  // once the node has rejoined. The double holds the answers of the
  // authorisations it gets as the node dies, so that several through node 2
  // are at the double then: each waits for the node, then is stored and
  // answered authorised.
  struct contagem {
    std::size_t ok = 0, erro = 0, prazo = 0, sem_texto = 0;
    std::size_t esperaram = 0;  // authorised after waiting for the node
    std::set<std::string> autorizadas;
    std::map<std::string, std::size_t> mensagens;
  };
  std::atomic<bool> parar{false};
  std::atomic<std::uint32_t> numero{6201};
  contagem por_servidor[2];
  auto carga = [&](int s) {
    while (!parar) {
      const std::uint32_t n = numero++;
      const std::string k = pedidos::chave_de(modelo::nfe, n);
      tovra::grpc::response::doce::AutorizarXml ra;
      const auto inicio = std::chrono::steady_clock::now();
      const auto st = chamar(portas[s], &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), ra, 120s);
      const auto duracao = std::chrono::steady_clock::now() - inicio;
      std::lock_guard<std::mutex> g(trava);
      auto& c = por_servidor[s];
      if (st.ok() && ra.situacao() == gdata::SITUACAO_AUTORIZADO) {
        ++c.ok;
        c.autorizadas.insert(k);
        if (duracao > 5s) ++c.esperaram;
      } else if (st.error_code() == ::grpc::StatusCode::DEADLINE_EXCEEDED || duracao > 30s) {
        ++c.prazo;
      } else {
        ++c.erro;
        const std::string texto = !st.ok()            ? st.error_message()
                                  : ra.has_mensagem() ? ra.mensagem().value()
                                                      : ra.motivo_receita();
        if (texto.empty()) ++c.sem_texto;
        ++c.mensagens[texto];
      }
      if (!(st.ok() && ra.situacao() == gdata::SITUACAO_AUTORIZADO)) std::this_thread::sleep_for(100ms);
    }
  };
  std::atomic<bool> fim_consultas{false};
  clientes_impressao clientes(portas, fim_consultas);
  // Jobs keep coming, queued through node 1, while the clients poll both
  // servers and node 2 dies: an e-mail of a letter every 30 ms and a print
  // of a letter every other time, and a heap of e-mails just before the
  // kill, so that the polls through node 2 hold full batches as it dies.
  // Each is to be handed out exactly once.
  std::atomic<bool> fim_fila{false};
  std::mutex trava_fila;
  std::multiset<std::string> esperados_fila;
  const std::vector<std::string> chaves_fila(autorizadas.begin(), autorizadas.end());
  const std::string empresa_fila = std::to_string(m.empresa().get_id());
  auto enfileirar_emails = [&](MYSQL* c, std::size_t primeiro, std::size_t quantos) {
    std::string sql =
        "INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, "
        "tipo_documento) VALUES ";
    for (std::size_t i = 0; i < quantos; ++i) {
      sql += (i == 0 ? "(" : ", (") + empresa_fila + ", '" + chaves_fila[(primeiro + i) % chaves_fila.size()] +
             "', 'cliente@exemplo.com.br', '', '', 1, 10, 0, 2)";
    }
    if (mysql_query(c, sql.c_str()) != 0) return;
    std::lock_guard<std::mutex> g(trava_fila);
    for (std::size_t i = 0; i < quantos; ++i)
      esperados_fila.insert("email " + chaves_fila[(primeiro + i) % chaves_fila.size()]);
  };
  std::thread fila([&] {
    auto c = conectar_no(1, banco);
    for (std::size_t i = 0; !fim_fila && !chaves_fila.empty(); ++i) {
      enfileirar_emails(c.get(), i, 1);
      if (i % 2 == 0 && i / 2 < chaves_fila.size()) {
        const std::string& j = chaves_fila[i / 2];
        const std::string job =
            "INSERT INTO impressao (idempresa, chave, prioridade, enviou, tipo_documento, copias) VALUES (" +
            empresa_fila + ", '" + j + "', 10, 0, 2, 1)";
        if (mysql_query(c.get(), job.c_str()) == 0) {
          std::lock_guard<std::mutex> g(trava_fila);
          esperados_fila.insert("impressao cc " + j);
        }
      }
      std::this_thread::sleep_for(30ms);
    }
  });
  std::vector<std::thread> emissores;
  for (int s : {0, 1, 1, 1, 1}) emissores.emplace_back(carga, s);
  std::this_thread::sleep_for(1500ms);
  // A failed step stops the load, never the test with its threads running.
  {
    sefaz::regra retidas;
    retidas.servico = sefaz::servico::autorizacao;
    retidas.acao.t = sefaz::cenario::tipo::atraso;
    retidas.acao.atraso = 1500ms;
    // Fewer than node 2's load threads, so that some of its calls meet the
    // dead node meanwhile; server A's one thread takes one at the most.
    retidas.vezes = 2;
    m.sefaz().adicionar_regra(retidas);
  }
  if (!chaves_fila.empty()) {
    auto c = conectar_no(1, banco);
    enfileirar_emails(c.get(), 0, 2000);
    std::this_thread::sleep_for(200ms);
  }
  const auto morto = dev_galera({"kill", "2"});
  EXPECT_TRUE(morto.succeeded()) << morto.err;
  // While the node is away and the saves of the answers the double held as
  // it died are retried, server B's current API answers another call at
  // once.
  std::size_t versoes = 0;
  std::chrono::steady_clock::duration mais_lenta{};
  for (const auto ate = std::chrono::steady_clock::now() + 4s; std::chrono::steady_clock::now() < ate;) {
    tovra::grpc::response::info::ObterVersaoTovra versao;
    const auto inicio = std::chrono::steady_clock::now();
    if (chamar(portas[1], &Info::ObterVersaoTovra, tovra::grpc::request::info::ObterVersaoTovra(), versao, 10s).ok())
      ++versoes;
    mais_lenta = std::max(mais_lenta, std::chrono::steady_clock::now() - inicio);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GE(versoes, 10u);
  EXPECT_LT(mais_lenta, 2s);
  const auto voltou = dev_galera({"start-node", "2"});
  EXPECT_TRUE(voltou.succeeded()) << voltou.err;
  // Served again by the same process of node 2: an authorisation through it.
  std::size_t ok_antes = 0;
  {
    std::lock_guard<std::mutex> g(trava);
    ok_antes = por_servidor[1].ok;
  }
  const auto limite = std::chrono::steady_clock::now() + 60s;
  bool de_novo = false;
  while (!de_novo && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(250ms);
    std::lock_guard<std::mutex> g(trava);
    de_novo = por_servidor[1].ok > ok_antes;
  }
  std::this_thread::sleep_for(1s);
  parar = true;
  for (auto& t : emissores) t.join();
  fim_fila = true;
  fila.join();
  fim_consultas = true;
  figuras f = clientes.juntar();
  // What a claim of server B still holds (settled once node 2 was back, or
  // lapsing by itself) is handed out to polls through server A.
  auto restantes = [&] {
    auto c = conectar_no(1, banco);
    return test::query_value(c.get(),
                             "SELECT (SELECT COUNT(*) FROM email WHERE enviado = 0 OR data_reivindicacao IS NOT "
                             "NULL) + (SELECT COUNT(*) FROM impressao WHERE enviou = 0 OR data_reivindicacao IS NOT "
                             "NULL)");
  };
  for (const auto limite_fila = std::chrono::steady_clock::now() + 90s;
       restantes() != "0" && std::chrono::steady_clock::now() < limite_fila;) {
    tovra::grpc::request::printservice::ConectarPrintService p;
    p.add_lista_cnpj(pedidos::cnpj_mundo);
    p.set_printer_requisitar_email(true);
    p.set_printer_requisitar_impressao(true);
    tovra::grpc::response::printservice::ConectarPrintService r;
    if (chamar(portas[0], &PrintService::ConectarPrintService, p, r, 30s).ok()) {
      for (const auto& j : r.impressao_carta_correcao_printer()) f.recebidos.insert("impressao cc " + j.chave());
      for (const auto& e : r.email_carta_correcao_printer()) f.recebidos.insert("email " + e.chave());
    }
    std::this_thread::sleep_for(250ms);
  }
  for (int s : {0, 1}) {
    const auto& c = por_servidor[s];
    std::printf("galera, node 2 killed: server %c: %zu authorised, %zu errors, %zu past the time-out%s\n",
                s == 0 ? 'A' : 'B', c.ok, c.erro, c.prazo, resumo(c.mensagens).c_str());
  }
  std::printf(
      "galera, node 2 killed: %zu polls (%zu via A, %zu via B), %zu failed (%zu via A), %zu jobs received, %zu "
      "queued%s\n",
      f.consultas, clientes.consultas(0), clientes.consultas(1), f.falhas, clientes.falhas(0), f.recebidos.size(),
      esperados_fila.size(), resumo(f.mensagens).c_str());
  EXPECT_TRUE(de_novo) << b.err();
  // Every job queued while node 2 died handed out once: none lost with the
  // connection of a poll through node 2, none handed out twice.
  EXPECT_GT(esperados_fila.size(), 0u);
  std::multiset<std::string> perdidos, repetidos;
  std::set_difference(esperados_fila.begin(), esperados_fila.end(), f.recebidos.begin(), f.recebidos.end(),
                      std::inserter(perdidos, perdidos.end()));
  std::set_difference(f.recebidos.begin(), f.recebidos.end(), esperados_fila.begin(), esperados_fila.end(),
                      std::inserter(repetidos, repetidos.end()));
  EXPECT_EQ(perdidos.size(), 0u) << "lost, one of them: " << (perdidos.empty() ? "" : *perdidos.begin());
  EXPECT_EQ(repetidos.size(), 0u) << "handed out twice, one of them: " << (repetidos.empty() ? "" : *repetidos.begin());
  EXPECT_EQ(restantes(), "0");
  EXPECT_EQ(por_servidor[0].erro + por_servidor[0].prazo, 0u) << resumo(por_servidor[0].mensagens);
  EXPECT_GT(por_servidor[0].ok, 0u);
  EXPECT_LE(clientes.falhas(0) * 100, clientes.consultas(0)) << resumo(f.mensagens);
  // A call through node 2 meets the dead node either by waiting for it (its
  // answer's save reconnects) or, in a step that does not wait, with a
  // clear error: which of the two depends on the step it was in, so only
  // their sum is sure.
  EXPECT_GT(por_servidor[1].erro + por_servidor[1].esperaram, 0u) << "no call met the dead node";
  EXPECT_GT(por_servidor[1].esperaram, 0u) << "no authorisation through node 2 was at the double when it died";
  EXPECT_EQ(por_servidor[1].prazo, 0u);
  EXPECT_EQ(por_servidor[1].sem_texto, 0u) << resumo(por_servidor[1].mensagens);
  // A statement the node's death cut off says so, not "Driver-specific error".
  const std::map<std::string, std::size_t>* listas[] = {&por_servidor[1].mensagens, &f.mensagens};
  for (const auto* lista : listas) {
    for (const auto& [texto, n] : *lista) {
      EXPECT_EQ(texto.find("Driver-specific error"), std::string::npos) << n << "x " << texto;
    }
  }
  // Nothing lost: every authorisation answered as such is on every node.
  for (int no = 1; no <= 3; ++no) {
    SCOPED_TRACE(no);
    const auto chaves = chaves_no(no, banco);
    for (const auto& c : por_servidor) {
      for (const auto& k : c.autorizadas) EXPECT_TRUE(chaves.count(k)) << k;
    }
  }
  // Every authorisation the double made, in flight through node 2 when it
  // died included, was answered so and is stored authorised with its
  // protocol on every node.
  auto linhas_da_chave = [&](const std::string& k) {
    std::string linhas;
    for (const auto* s : {&a, &b}) {
      std::istringstream err(s->err());
      for (std::string l; std::getline(err, l);)
        if (l.find(k) != std::string::npos) linhas += "\n" + l;
    }
    return linhas;
  };
  std::map<std::string, std::string> feitas;
  for (std::uint32_t n = 6201; n < numero; ++n) {
    const std::string k = pedidos::chave_de(modelo::nfe, n);
    if (const auto protocolo = m.sefaz().protocolo_autorizacao(k)) feitas[k] = *protocolo;
  }
  for (const auto& [k, protocolo] : feitas) {
    EXPECT_EQ(por_servidor[0].autorizadas.count(k) + por_servidor[1].autorizadas.count(k), 1u)
        << k << linhas_da_chave(k);
  }
  EXPECT_EQ(feitas.size(), por_servidor[0].ok + por_servidor[1].ok);
  // documento_eletronico stores a situation as its bit's position plus one.
  constexpr int autorizado = 4;
  for (int no = 1; no <= 3; ++no) {
    SCOPED_TRACE(no);
    const auto linhas = situacoes_no(no, banco);
    for (const auto& [k, protocolo] : feitas) {
      const auto linha = linhas.find(k);
      ASSERT_NE(linha, linhas.end()) << k;
      EXPECT_EQ(linha->second, std::make_pair(autorizado, protocolo)) << k;
    }
  }
  for (const auto& falha : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << falha;
  EXPECT_EQ(sistema::parar_todos({&a, &b}), "");
}

// One document's row and XML saved over and over through two nodes at
// once, far harder than two servers finishing the same document would:
// the node that certifies second refuses its write (the node's own single
// repetition of a statement is off on these sessions, so each refusal
// reaches the client) and the save runs again. Only a save that met a
// conflict at every repetition may fail, at most 1 %; every node ends with
// the same row.
TEST(galera_e2e, salvamentos_de_um_documento_em_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  namespace entity = tovra::repository::entity;
  using velk::core::v6::result::stack;
  mundo& m = mundo::obter();
  const auto documento = m.guardar(modelo::nfe, 6901, entity::documento_eletronico::situacao::autorizado);
  const std::string chave = documento.get_chave().toStdString();
  // Both nodes' saves start from the row as read, as a server on each would.
  ASSERT_TRUE(linha_aplicada_no(2, m.base_principal().name(), chave));
  stack log_stack;
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, log_stack);
  velk::log::v6::capturing::clear();
  velk::log::v6::rules debug;
  debug.set_level(velk::log::v6::level::debug);
  velk::log::v6::set_rules("tovra.database", debug);

  std::mutex trava;
  std::size_t salvamentos = 0, falhas = 0;
  std::map<std::string, std::size_t> mensagens;
  auto salvar = [&](int no) {
    db_settings cfg = test_db_settings();
    cfg.port = porta_no(no);
    cfg.socket.clear();
    TOVRA::Sql::Database principal, xml;
    stack s;
    for (auto [base, nome] : {std::pair{&principal, m.base_principal().name()}, {&xml, m.base_xml().name()}}) {
      if (base->open(sql_url(cfg, nome), s)) base->exec(QStringLiteral("SET SESSION wsrep_retry_autocommit = 0"), s);
      if (s.failed()) {
        std::lock_guard<std::mutex> g(trava);
        ++falhas;
        ++mensagens[std::string("no ") + std::to_string(no) + ": " + s.get_message()];
        return;
      }
    }
    entity::documento_eletronico copia = documento;
    const auto fim = std::chrono::steady_clock::now() + 4s;
    for (int i = 0; std::chrono::steady_clock::now() < fim; ++i) {
      s.reset();
      const std::string texto = "no " + std::to_string(no) + " vez " + std::to_string(i);
      copia.set_motivo(QString::fromStdString(texto));
      const TOVRA::Sql::ByteVector resposta(texto.begin(), texto.end());
      const entity::documento_eletronico::coluna_xml colunas[] = {
          {"xml_resposta_autorizacao", &resposta, nullptr, true}, {}};
      const bool ok = copia.salvar(principal, s) && entity::documento_eletronico::salvar_xmls(xml, copia, colunas, s);
      std::lock_guard<std::mutex> g(trava);
      ++salvamentos;
      if (!ok) {
        ++falhas;
        ++mensagens[s.get_message()];
      }
    }
  };
  std::thread no1(salvar, 1), no2(salvar, 2);
  no1.join();
  no2.join();
  std::size_t repeticoes = 0;
  for (const auto& r : velk::log::v6::capturing::get_records()) {
    repeticoes += r.message == "Transação recusada por conflito com outra transação, repetindo";
  }
  velk::log::v6::reset_rules();
  velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, log_stack);
  std::printf("galera, one document saved through nodes 1 and 2: %zu saves, %zu repetitions, %zu failed%s\n",
              salvamentos, repeticoes, falhas, resumo(mensagens).c_str());
  EXPECT_LE(falhas * 100, salvamentos) << resumo(mensagens);
  for (const auto& [texto, n] : mensagens) {
    EXPECT_EQ(texto, "O banco de dados recusou a transação por conflito com outra transação") << n;
  }
  EXPECT_GT(salvamentos, 20u);
  EXPECT_GT(repeticoes, 0u) << "no save met a conflict";
  // The same row and XML on every node: the last save certified wins everywhere.
  std::set<std::string> versoes;
  for (int no = 1; no <= 3; ++no) {
    std::string versao;
    for (auto [banco, sql] : {std::pair{m.base_principal().name(), "SELECT motivo FROM documento_eletronico"},
                              {m.base_xml().name(), "SELECT xml_resposta_autorizacao FROM doce_xml"}}) {
      auto c = conectar_no(no, banco);
      const std::string consulta = std::string(sql) + " WHERE chave = '" + chave + "'";
      ASSERT_EQ(mysql_query(c.get(), consulta.c_str()), 0) << mysql_error(c.get());
      MYSQL_RES* r = mysql_store_result(c.get());
      MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
      versao += std::string(row && row[0] ? row[0] : "NULL") + "|";
      if (r) mysql_free_result(r);
    }
    versoes.insert(versao);
  }
  EXPECT_EQ(versoes.size(), 1u) << *versoes.begin();
  m.executar_xml("DELETE FROM doce_xml WHERE chave = '" + chave + "'");
  m.executar("DELETE FROM documento_eletronico WHERE chave = '" + chave + "'");
}

// A cancellation through node 1 and a correction letter through node 2,
// both saved from the row as read before either: each writes its own columns
// over what it read, so both land on every node; a transition through node 2
// from the situation read before the cancellation writes nothing.
TEST(galera_e2e, cancelamento_e_carta_de_um_documento_em_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  namespace entity = tovra::repository::entity;
  using situacao = entity::documento_eletronico::situacao;
  using gravacao = entity::documento_eletronico::gravacao;
  using velk::core::v6::result::stack;
  mundo& m = mundo::obter();
  // Only a failed save leaves an error on the stack.
  auto mensagem = [](const stack& s) { return s.failed() ? std::string(s.get_message()) : std::string("no error"); };
  auto abrir = [&](int no, TOVRA::Sql::Database& base) {
    db_settings cfg = test_db_settings();
    cfg.port = porta_no(no);
    cfg.socket.clear();
    stack s;
    EXPECT_TRUE(base.open(sql_url(cfg, m.base_principal().name()), s)) << s.get_message();
  };
  TOVRA::Sql::Database no1, no2;
  abrir(1, no1);
  abrir(2, no2);
  constexpr int rodadas = 10;
  for (int r = 0; r < rodadas; ++r) {
    SCOPED_TRACE(r);
    const auto guardado = m.guardar(modelo::nfe, 6910 + r, situacao::autorizado);
    const std::string chave = guardado.get_chave().toStdString();
    // The saves below read the row as a server on each node would have.
    ASSERT_TRUE(linha_aplicada_no(2, m.base_principal().name(), chave));
    entity::documento_eletronico cancelamento = guardado, carta = guardado, atrasado = guardado;
    const QDateTime quando = QDateTime::currentDateTimeUtc().addSecs(-60);
    cancelamento.set_situacao(situacao::cancelado);
    cancelamento.set_data_cancelamento(quando);
    cancelamento.set_protocolo_cancelamento(135260000000100ull + r);
    carta.set_data_autorizacao_carta_correcao(quando.addSecs(-1));
    carta.set_protocolo_carta_correcao(135260000000200ull + r);
    gravacao g1 = gravacao::falhou, g2 = gravacao::falhou;
    stack s1, s2;
    std::thread t1([&] { g1 = cancelamento.salvar_transicao(no1, s1); });
    std::thread t2([&] { g2 = carta.salvar_transicao(no2, s2); });
    t1.join();
    t2.join();
    EXPECT_EQ(g1, gravacao::gravada) << mensagem(s1);
    EXPECT_EQ(g2, gravacao::gravada) << mensagem(s2);
    // Node 2 may not have applied the cancellation yet: then its write meets
    // it at certification, and the repetition reads it.
    atrasado.set_situacao(situacao::standby);
    stack s3;
    const gravacao g3 = atrasado.salvar_transicao(no2, s3);
    EXPECT_EQ(g3, gravacao::prevaleceu) << mensagem(s3);
    for (int no = 1; no <= 3; ++no) {
      SCOPED_TRACE(no);
      auto c = conectar_no(no, m.base_principal().name());
      const std::string consulta =
          "SELECT situacao, protocolo_cancelamento, protocolo_carta_correcao FROM documento_eletronico WHERE chave = "
          "'" +
          chave + "'";
      ASSERT_EQ(mysql_query(c.get(), consulta.c_str()), 0) << mysql_error(c.get());
      MYSQL_RES* res = mysql_store_result(c.get());
      MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr;
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row[0], "7");
      EXPECT_EQ(std::string(row[1] ? row[1] : "NULL"), std::to_string(135260000000100ull + r));
      EXPECT_EQ(std::string(row[2] ? row[2] : "NULL"), std::to_string(135260000000200ull + r));
      mysql_free_result(res);
    }
    m.executar("DELETE FROM documento_eletronico WHERE chave = '" + chave + "'");
  }
}

// Two cancellation daemons, one on node 1 and one on node 2, started
// together on requests whose answers the authority takes a while to give:
// a claim is a conditional write that certification lets through one node
// only, so each request is sent once.
TEST(galera_e2e, dois_daemons_de_cancelamento_em_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  constexpr std::uint32_t primeiro = 6951, pedidos = 8;
  auto k = [](std::uint32_t n) { return chave(modelo::nfe, n).to_string(); };
  for (std::uint32_t n = primeiro; n < primeiro + pedidos; ++n) {
    m.autorizar(modelo::nfe, n);
    sefaz::regra lenta;
    lenta.servico = sefaz::servico::evento;
    lenta.chave = k(n);
    lenta.acao.t = sefaz::cenario::tipo::atraso;
    lenta.acao.atraso = 300ms;
    m.sefaz().adicionar_regra(lenta);
    m.executar("INSERT INTO pedido_cancelamento (cnpj, chave, justificativa) VALUES ('" + m.cnpj.to_string() + "', '" +
               k(n) + "', 'Cancelamento por erro de digitacao')");
  }
  std::string saida;
  auto a = iniciar_canc_no(1, 300, saida);
  ASSERT_TRUE(a) << saida;
  // Each reads "database.json" at start-up only.
  auto b = iniciar_canc_no(2, 300, saida);
  ASSERT_TRUE(b) << saida;
  m.gravar_arquivos_programa();

  auto pendentes = [&] {
    return m.consultar(QStringLiteral("SELECT COUNT(*) FROM pedido_cancelamento WHERE data_resposta IS NULL")).toInt();
  };
  const auto fim = std::chrono::steady_clock::now() + 60s;
  while (pendentes() > 0 && a->running() && b->running() && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pendentes(), 0);
  for (auto* p : {a.get(), b.get()}) {
    ASSERT_TRUE(p->send_signal(SIGTERM));
    const auto r = p->wait(30s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  for (std::uint32_t n = primeiro; n < primeiro + pedidos; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k(n), "110111"}), 1u);
    EXPECT_EQ(m.ler(chave(modelo::nfe, n)).get_situacao(),
              tovra::repository::entity::documento_eletronico::situacao::cancelado);
  }
}

// Two operations of one document through two servers, each on its own
// node, the authorisation's answer held at the double after it authorised
// the document. A resolution through node 2 whose consultation is refused
// (656) writes nothing, and the held answer is stored. A resolution through
// node 2 that finds the document authorised, then its cancellation, both
// stored before the held answer: the answer writes nothing and its client
// is told the document is cancelled. Every node ends with the double's
// outcome, row and XML.
TEST(galera_e2e, desfechos_de_um_documento_por_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  mundo& m = mundo::obter();
  servidores_dois_nos servidores;
  ASSERT_TRUE(servidores.iniciados()) << servidores.err();
  auto [a, b] = servidores.ambos();
  // documento_eletronico stores a situation as its bit's position plus one.
  const std::string enviado = "2", autorizado = "4", cancelado = "7";

  auto reter_autorizacao = [&](const std::string& k) {
    auto p = std::make_shared<sefaz::portao>();
    sefaz::cenario c;
    c.retencao = p;
    sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, c);
    return p;
  };
  auto autorizar = [porta = a.porta_grpc()](std::uint32_t n) {
    return std::async(std::launch::async, [porta, n] {
      tovra::grpc::response::doce::AutorizarXml r;
      auto st = chamar(porta, &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), r, 60s);
      return std::make_pair(st, r);
    });
  };
  auto resolver = [porta = b.porta_grpc()](const std::string& k,
                                           tovra::grpc::response::doce::ResolverDocumentoEletronico& r) {
    tovra::grpc::request::doce::ResolverDocumentoEletronico q;
    q.set_cnpj(pedidos::cnpj_mundo);
    q.set_chave(k);
    return chamar(porta, &DOCe::ResolverDocumentoEletronico, q, r, 60s);
  };
  auto rejeicoes = [&](const std::string& k) {
    return m
        .consultar(QStringLiteral("SELECT COUNT(*) FROM rejeicao_nfe WHERE chave_acesso = '%1'")
                       .arg(QString::fromStdString(k)))
        .toInt();
  };

  {
    SCOPED_TRACE("656 pelo no 2 durante a resposta retida");
    const std::uint32_t n = 6950;
    const std::string k = pedidos::chave_de(modelo::nfe, n);
    const auto retida = reter_autorizacao(k);
    sefaz::cenario recusa;
    recusa.t = sefaz::cenario::tipo::consumo_indevido;
    sistema::regra(m.sefaz(), sefaz::servico::consulta, k, recusa);
    auto autorizacao = autorizar(n);
    ASSERT_TRUE(retida->esperar_retidas()) << a.err();
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value();
    tovra::grpc::response::doce::ResolverDocumentoEletronico resolvida;
    const auto st = resolver(k, resolvida);
    ASSERT_TRUE(st.ok()) << st.error_message() << b.err();
    EXPECT_EQ(resolvida.codigo_resposta(), 656u);
    EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_ENVIADO);
    EXPECT_EQ(ler_no(2, k).situacao, enviado);
    retida->abrir();
    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    const auto [st_autorizacao, autorizada] = autorizacao.get();
    ASSERT_TRUE(st_autorizacao.ok()) << st_autorizacao.error_message() << a.err();
    EXPECT_EQ(autorizada.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(autorizada.protocolo(), protocolo);
    for (int no = 1; no <= 3; ++no) {
      SCOPED_TRACE(no);
      const auto g = ler_no(no, k);
      EXPECT_EQ(g.situacao, autorizado);
      EXPECT_EQ(g.protocolo, protocolo);
      EXPECT_NE(g.resposta.find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << g.resposta;
      EXPECT_NE(g.resposta.find("<cStat>100</cStat>"), std::string::npos) << g.resposta;
    }
    EXPECT_EQ(rejeicoes(k), 0);
  }
  {
    SCOPED_TRACE("resolucao e cancelamento pelo no 2 durante a resposta retida");
    const std::uint32_t n = 6951;
    const std::string k = pedidos::chave_de(modelo::nfe, n);
    const auto retida = reter_autorizacao(k);
    auto autorizacao = autorizar(n);
    ASSERT_TRUE(retida->esperar_retidas()) << a.err();
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value();
    tovra::grpc::response::doce::ResolverDocumentoEletronico resolvida;
    auto st = resolver(k, resolvida);
    ASSERT_TRUE(st.ok()) << st.error_message() << b.err();
    EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(resolvida.protocolo(), protocolo);
    tovra::grpc::response::doce::Cancelar cancelada;
    st = chamar(b.porta_grpc(), &DOCe::Cancelar, pedidos::pedido_cancelar(k), cancelada, 60s);
    ASSERT_TRUE(st.ok()) << st.error_message() << b.err();
    EXPECT_EQ(cancelada.codigo_resposta(), 135u);
    const std::string protocolo_cancelamento = m.sefaz().protocolo_evento(k, "110111").value_or("?");
    EXPECT_EQ(cancelada.protocolo(), protocolo_cancelamento);

    retida->abrir();
    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    const auto [st_autorizacao, autorizada] = autorizacao.get();
    ASSERT_TRUE(st_autorizacao.ok()) << st_autorizacao.error_message() << a.err();
    // Told the stored outcome whole: the cancellation, with its protocol.
    EXPECT_EQ(autorizada.situacao(), gdata::SITUACAO_CANCELADO);
    EXPECT_EQ(autorizada.protocolo(), protocolo_cancelamento);
    for (int no = 1; no <= 3; ++no) {
      SCOPED_TRACE(no);
      const auto g = ler_no(no, k);
      EXPECT_EQ(g.situacao, cancelado);
      EXPECT_EQ(g.protocolo, protocolo);
      EXPECT_EQ(g.protocolo_cancelamento, protocolo_cancelamento);
      EXPECT_NE(g.resposta.find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << g.resposta;
      EXPECT_NE(g.resposta_cancelamento.find(protocolo_cancelamento), std::string::npos) << g.resposta_cancelamento;
    }
    EXPECT_TRUE(m.sefaz().cancelada(k));
    EXPECT_EQ(rejeicoes(k), 0);
  }
  for (const auto& falha : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << falha;
  EXPECT_EQ(sistema::parar_todos({&a, &b}), "");
}

// A discard and a resolution's re-send through node 2 while the document's
// own authorisation goes on through node 1. The discard reads the document
// registered (its authorisation waits on the test's XML row on node 1) and
// hears the double's 217 only once the authorisation was stored: it removes
// nothing. The resolution reads the document sent (the original held at the
// double before it is processed), hears 217 only once the original was
// stored: it sends nothing again. Every node ends with the double's
// authorisation, row and XML.
TEST(galera_e2e, descarte_e_reenvio_por_um_no_durante_a_autorizacao_pelo_outro) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  mundo& m = mundo::obter();
  servidores_dois_nos servidores;
  ASSERT_TRUE(servidores.iniciados()) << servidores.err();
  auto [a, b] = servidores.ambos();
  const std::string registrado = "1", autorizado = "4";
  // Numbers of their own on each repetition of the test.
  static std::uint32_t proximo = 6970;

  auto reter = [&](sefaz::servico servico, const std::string& k, bool antes) {
    auto p = std::make_shared<sefaz::portao>();
    sefaz::cenario c;
    c.retencao = p;
    c.reter_antes = antes;
    sistema::regra(m.sefaz(), servico, k, c);
    return p;
  };
  auto autorizar = [porta = a.porta_grpc()](std::uint32_t n) {
    return std::async(std::launch::async, [porta, n] {
      tovra::grpc::response::doce::AutorizarXml r;
      auto st = chamar(porta, &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), r, 60s);
      return std::make_pair(st, r);
    });
  };
  auto conferir = [&](const std::string& k, const std::string& protocolo) {
    for (int no = 1; no <= 3; ++no) {
      SCOPED_TRACE(no);
      const auto g = ler_no(no, k);
      EXPECT_EQ(g.situacao, autorizado);
      EXPECT_EQ(g.protocolo, protocolo);
      EXPECT_NE(g.resposta.find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << g.resposta;
    }
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
  };

  {
    SCOPED_TRACE("descarte pelo no 2");
    const std::uint32_t n = proximo++;
    const std::string k = pedidos::chave_de(modelo::nfe, n);
    auto trava = conectar_no(1, m.base_xml().name());
    test::execute(trava.get(), "START TRANSACTION");
    test::execute(trava.get(), "INSERT INTO doce_xml (chave) VALUES ('" + k + "')");
    auto autorizacao = autorizar(n);
    ASSERT_TRUE(sistema::esperar([&] { return ler_no(2, k).situacao == registrado; })) << a.err();
    // Emitted today, so that the discard asks the authority first.
    auto no2 = conectar_no(2, m.base_principal().name());
    test::execute(no2.get(),
                  "UPDATE documento_eletronico SET data_emissao = UTC_TIMESTAMP() - INTERVAL 3 HOUR "
                  "WHERE chave = '" +
                      k + "'");
    const auto consulta = reter(sefaz::servico::consulta, k, false);
    auto descarte = std::async(std::launch::async, [porta = b.porta_grpc(), k] {
      tovra::grpc::request::doce::DescartarDocumentoEletronico r;
      r.set_chave(k);
      tovra::grpc::response::doce::DescartarDocumentoEletronico out;
      return chamar(porta, &DOCe::DescartarDocumentoEletronico, r, out, 60s);
    });
    ASSERT_TRUE(consulta->esperar_retidas()) << b.err();
    test::execute(trava.get(), "ROLLBACK");
    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    const auto [st_autorizacao, autorizada] = autorizacao.get();
    ASSERT_TRUE(st_autorizacao.ok()) << st_autorizacao.error_message() << a.err();
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
    EXPECT_EQ(autorizada.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(autorizada.protocolo(), protocolo);
    consulta->abrir();
    ASSERT_EQ(descarte.wait_for(60s), std::future_status::ready);
    const auto st = descarte.get();
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.error_message(), "A situação atual do documento não é permitida para a realização desta operação");
    conferir(k, protocolo);
  }
  {
    SCOPED_TRACE("reenvio pelo no 2");
    const std::uint32_t n = proximo++;
    const std::string k = pedidos::chave_de(modelo::nfe, n);
    const auto original = reter(sefaz::servico::autorizacao, k, true);
    auto autorizacao = autorizar(n);
    ASSERT_TRUE(original->esperar_retidas()) << a.err();
    const auto consulta = reter(sefaz::servico::consulta, k, false);
    auto resolucao = std::async(std::launch::async, [porta = b.porta_grpc(), k] {
      tovra::grpc::request::doce::ResolverDocumentoEletronico q;
      q.set_cnpj(pedidos::cnpj_mundo);
      q.set_chave(k);
      tovra::grpc::response::doce::ResolverDocumentoEletronico r;
      auto st = chamar(porta, &DOCe::ResolverDocumentoEletronico, q, r, 60s);
      return std::make_pair(st, r);
    });
    ASSERT_TRUE(consulta->esperar_retidas()) << b.err();
    original->abrir();
    ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
    const auto [st_autorizacao, autorizada] = autorizacao.get();
    ASSERT_TRUE(st_autorizacao.ok()) << st_autorizacao.error_message() << a.err();
    const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("?");
    EXPECT_EQ(autorizada.protocolo(), protocolo);
    consulta->abrir();
    ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
    const auto [st_resolucao, resolvida] = resolucao.get();
    ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << b.err();
    EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(resolvida.codigo_resposta(), 100u);
    EXPECT_EQ(resolvida.protocolo(), protocolo);
    conferir(k, protocolo);
  }
  for (const auto& falha : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << falha;
  EXPECT_EQ(sistema::parar_todos({&a, &b}), "");
}

// Two voidings of one range through two servers on two nodes. The first is
// voided at the double and its insert of the range row is held on node 1
// (the test holds the company row its foreign key reads); meanwhile the
// second, through node 2, is answered 563 naming the first's protocol,
// stores the range and is answered. Then the first goes on: the range's
// unique key makes it find the row the second stored, whose write reached
// node 1, instead of storing the range again. One row on every node, its
// XML with the double's protocol, and both clients answered that voiding.
TEST(galera_e2e, duas_inutilizacoes_de_uma_faixa_em_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  namespace msg = TOVRA::Grpc::Message;
  using NFe = TOVRA::Grpc::Service::NFe::Stub;
  mundo& m = mundo::obter();
  servidores_dois_nos servidores;
  ASSERT_TRUE(servidores.iniciados()) << servidores.err();
  auto [a, b] = servidores.ambos();
  const std::string banco = m.base_principal().name(), banco_xml = m.base_xml().name();
  const std::uint32_t serie = 43, inicial = 300;
  auto inutilizar = [&](std::uint16_t porta) {
    return std::async(std::launch::async, [porta, r = pedidos::pedido_inutilizar_legado(serie, inicial)] {
      msg::RespostaInutilizacao out;
      auto st = chamar(porta, &NFe::Inutilizar, r, out, 120s);
      return std::make_pair(st, out);
    });
  };

  auto trava = conectar_no(1, banco);
  ASSERT_EQ(mysql_query(trava.get(), "START TRANSACTION"), 0) << mysql_error(trava.get());
  (void)test::query_value(trava.get(),
                          "SELECT id FROM empresa WHERE id = " + std::to_string(m.empresa().get_id()) + " FOR UPDATE");
  auto primeira = inutilizar(a.porta_legado());
  auto observador = conectar_no(1, banco);
  ASSERT_TRUE(sistema::esperar([&] { return test::statement_running(observador.get(), "INSERT INTO inutilizacao"); }))
      << a.err();
  ASSERT_TRUE(m.sefaz().inutilizada(m.cnpj.to_string(), serie, inicial)) << a.err();
  auto r2 = inutilizar(b.porta_legado()).get();
  // The second's row has reached node 1 (its reads wait for what the
  // cluster committed before them); the test's hold ends, if applying that
  // row has not ended it already.
  (void)test::query_value(observador.get(), "SELECT COUNT(*) FROM inutilizacao WHERE serie = " + std::to_string(serie));
  (void)mysql_query(trava.get(), "ROLLBACK");
  auto r1 = primeira.get();

  const auto protocolo = m.sefaz().protocolo_inutilizacao(m.cnpj.to_string(), serie, inicial);
  ASSERT_TRUE(protocolo.has_value());
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::inutilizacao, {"<serie>43</serie>"}), 2u);
  for (int no = 1; no <= 3; ++no) {
    SCOPED_TRACE(no);
    auto c = conectar_no(no, banco);
    EXPECT_EQ(test::query_value(c.get(), "SELECT COUNT(*) FROM inutilizacao WHERE serie = " + std::to_string(serie)),
              "1");
    auto x = conectar_no(no, banco_xml);
    const std::string resposta = test::query_value(
        x.get(), "SELECT xml_resposta FROM doce_inutilizacao_xml WHERE serie = " + std::to_string(serie));
    EXPECT_NE(resposta.find("<nProt>" + *protocolo + "</nProt>"), std::string::npos) << resposta;
  }
  for (const auto* r : {&r1, &r2}) {
    ASSERT_TRUE(r->first.ok()) << r->first.error_message();
    EXPECT_FALSE(r->second.has_erro()) << r->second.erro().DebugString() << a.err() << b.err();
    EXPECT_EQ(r->second.codigo_status(), 102u);
    EXPECT_EQ(std::to_string(r->second.numero_protocolo()), *protocolo);
  }
  for (const auto& falha : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << falha;
  EXPECT_EQ(sistema::parar_todos({&a, &b}), "");
}

// A company put in standby at one service through node 1 for an indefinite
// time and through node 2 for ten minutes at the same moment, the two
// roles swapped each round: both enables succeed, every node holds one row,
// and it is the indefinite one.
TEST(galera_e2e, standby_de_uma_empresa_habilitado_em_dois_nos) {
  if (!motivo_sem_cluster().empty()) GTEST_SKIP() << motivo_sem_cluster();
  using tovra::app::servico_receita;
  using tovra::app::standby_empresa;
  using velk::core::v6::result::stack;
  mundo& m = mundo::obter();
  const std::string banco = m.base_principal().name();
  const auto& empresa = m.empresa();
  m.executar("DELETE FROM standby WHERE idempresa = " + std::to_string(empresa.get_id()));
  const servico_receita servicos[] = {
      servico_receita::autorizacao,  servico_receita::consulta_cadastro, servico_receita::consulta_protocolo,
      servico_receita::inutilizacao, servico_receita::recepcao_evento,   servico_receita::retorno_autorizacao,
      servico_receita::status};
  std::barrier<> largada(3), chegada(3);
  std::string falhas[2];
  // Each thread's own connection is opened on its node and stays there.
  auto no = [&](int indice) {
    db_settings cfg = test_db_settings();
    cfg.port = porta_no(indice + 1);
    cfg.socket.clear();
    tovra::app::database::definir_url_principal(sql_url(cfg, banco));
    TOVRA::Sql::Error erro;
    (void)tovra::app::database::obter_conexao_principal(erro);
    if (erro.hasError()) falhas[indice] += "connection; ";
  };
  std::atomic<int> prontas{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      no(i);
      ++prontas;
      for (std::size_t r = 0; r < std::size(servicos); ++r) {
        largada.arrive_and_wait();
        const bool indeterminada = (static_cast<int>(r) + i) % 2 == 0;
        stack s;
        standby_empresa::instancia().habilitar(empresa, servicos[r],
                                               indeterminada ? standby_empresa::duracao_indeterminada_ms : 600'000,
                                               standby_empresa::origem::receita, s);
        if (s.failed()) falhas[i] += std::string(s.get_message()) + "; ";
        chegada.arrive_and_wait();
      }
    });
    while (prontas <= i) std::this_thread::sleep_for(1ms);
  }
  for (std::size_t r = 0; r < std::size(servicos); ++r) {
    largada.arrive_and_wait();
    chegada.arrive_and_wait();
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(falhas[0] + falhas[1], "");
  const std::string duracao = std::to_string(standby_empresa::duracao_indeterminada_ms / 1000);
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    auto c = conectar_no(n, banco);
    EXPECT_EQ(test::query_value(c.get(),
                                "SELECT COUNT(*) FROM standby WHERE idempresa = " + std::to_string(empresa.get_id())),
              "7");
    EXPECT_EQ(test::query_value(c.get(),
                                "SELECT COUNT(*) FROM standby WHERE TIMESTAMPDIFF(SECOND, data_inicio, data_fim) = " +
                                    duracao + " AND idempresa = " + std::to_string(empresa.get_id())),
              "7");
  }
  m.executar("DELETE FROM standby WHERE idempresa = " + std::to_string(empresa.get_id()));
}

}  // namespace
}  // namespace tovra::test::cancelamento

// The cluster, its node 1 in the environment the test support reads, before
// any test builds the world.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  using tovra::test::cancelamento::dev_galera;
  using tovra::test::cancelamento::diretorio_cluster;
  using tovra::test::cancelamento::motivo_sem_cluster;
  // The packages are in the list scripts/install-deps installs; a machine
  // without them says which is missing.
  const std::pair<const char*, const char*> exigidos[] = {
      {"/usr/lib/galera/libgalera_smm.so", "galera-4"},
      {"/usr/bin/mariabackup", "mariadb-backup"},
      {"/usr/bin/socat", "socat"},
  };
  for (const auto& [arquivo, pacote] : exigidos) {
    if (!std::filesystem::exists(arquivo)) {
      motivo_sem_cluster() = std::string("the Galera cluster needs the package ") + pacote + " (" + arquivo +
                             " is missing); scripts/install-deps installs it";
      return RUN_ALL_TESTS();
    }
  }
  // In the build tree, one directory per run; stopped and removed only
  // after the world, destroyed before this, has dropped its databases.
  struct cluster {
    cluster() {
      (void)tovra::test::source_dir();
      diretorio_cluster() = tovra::test::binary_dir() / ("galera-e2e-" + std::to_string(::getpid()));
      std::filesystem::remove_all(diretorio_cluster());
    }
    ~cluster() {
      (void)dev_galera({"stop"});
      std::error_code ignorado;
      std::filesystem::remove_all(diretorio_cluster(), ignorado);
    }
  };
  static cluster c;
  const auto iniciado = dev_galera({"start"});
  if (!iniciado.succeeded()) {
    std::fprintf(stderr, "dev-galera start failed: %s\n", iniciado.err.c_str());
    return 1;
  }
  const auto env = dev_galera({"env", "1"});
  tovra::test::sistema::exportar_variaveis(env.out);
  return RUN_ALL_TESTS();
}
