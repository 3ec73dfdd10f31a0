// The real server as a user runs it (a child process on the private MariaDB,
// the SEFAZ double answering at once): time to ready and idle memory, the
// memory of 10,000 idle kanten connections, and authorisations through the
// gRPC API and through kanten beside the raw RSA-2048 signature of the same
// run, with the CPU the double spends on them and the commands the database
// server received for them, and the descriptors and connections to the
// double held after rounds of load and idle. With TOVRA_BENCH_TOVRA_ANTERIOR naming another
// build of the program, the authorisations also run against it, in turns
// with this tree's, as a second anchor.
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assinatura_rsa.h"
#include "processo.h"
#include "mundo.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/descritores.h"
#include "support/grpc_client.h"
#include "support/kanten_client.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
using tovra::test::cancelamento::mundo;
using tovra::test::sistema::servidor_tovra;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;
using tovra::bench::cpu_s;
using tovra::bench::rss_kb;

// CPU seconds of the calling thread.
double cpu_thread_s() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The anchor of the CPU ratios: the processor time of one raw signature. It
// is compared with the processor time the server spends, so it is measured
// as processor time too; on a loaded machine the wall-clock time of a
// signature also counts the waits for a core and would flatter the ratio.
double segundos_por_assinatura() {
  static const double s = [] {
    unsigned char a[512];
    for (int i = 0; i < 20; ++i) tovra::bench::assinar_rsa(a);
    const int n = 400;
    const double inicio = cpu_thread_s();
    for (int i = 0; i < n; ++i) tovra::bench::assinar_rsa(a);
    return (cpu_thread_s() - inicio) / n;
  }();
  return s;
}

mundo& mundo_pronto() {
  auto& m = mundo::obter();
  m.gravar_arquivos_programa();
  return m;
}

// From the start of the program to "TOVRA iniciado com sucesso", the
// database already answering; then its resident memory with nothing to do.
void inicio_e_memoria_ociosa(benchmark::State& state) {
  mundo_pronto();
  double ms = 0, rss = 0;
  for (auto _ : state) {
    const auto inicio = clock_type::now();
    servidor_tovra servidor;
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    ms += std::chrono::duration<double, std::milli>(clock_type::now() - inicio).count();
    std::this_thread::sleep_for(500ms);
    rss += rss_kb(servidor.pid()) / 1024.0;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["pronto_ms"] = ms / n;
  state.counters["rss_ocioso_mb"] = rss / n;
}

// 10,000 handshaken kanten connections left idle: the server's resident
// memory beyond its idle figure.
void conexoes_kanten_ociosas(benchmark::State& state) {
  mundo_pronto();
  const auto quantas = static_cast<std::size_t>(state.range(0));
  rlimit l{};
  ::getrlimit(RLIMIT_NOFILE, &l);
  l.rlim_cur = l.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &l);
  for (auto _ : state) {
    servidor_tovra servidor;
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    std::this_thread::sleep_for(300ms);
    const double antes = rss_kb(servidor.pid());
    std::vector<tovra::test::kanten_client> conexoes;
    conexoes.reserve(quantas);
    for (std::size_t i = 0; i < quantas; ++i) {
      auto c = tovra::test::kanten_client::conectar(servidor.porta_kanten());
      if (!c || !c->handshake()) {
        state.SkipWithError("handshake recusado");
        return;
      }
      conexoes.push_back(std::move(*c));
    }
    std::this_thread::sleep_for(1s);
    const double depois = rss_kb(servidor.pid());
    state.counters["rss_conexoes_mb"] = (depois - antes) / 1024.0;
    state.counters["kb_por_conexao"] = (depois - antes) / static_cast<double>(quantas);
    state.counters["rss_total_mb"] = depois / 1024.0;
  }
}

// Raw signatures per second with `threads` threads signing at once: the
// anchor of the authorisations per second of as many clients.
double assinaturas_por_segundo(int threads) {
  const auto duracao = 300ms;
  std::vector<std::future<int>> fim;
  for (int t = 0; t < threads; ++t)
    fim.push_back(std::async(std::launch::async, [duracao] {
      unsigned char a[512];
      int n = 0;
      const auto limite = clock_type::now() + duracao;
      while (clock_type::now() < limite) {
        tovra::bench::assinar_rsa(a);
        ++n;
      }
      return n;
    }));
  int total = 0;
  for (auto& f : fim) total += f.get();
  return total / std::chrono::duration<double>(duracao).count();
}

// The commands the database server received, of every session, from its
// own counters. Pings count among the administrative commands, and the
// questions are the plain queries and the prepared statements' executions;
// a statement's close has no answer, every other command waits for one.
struct comandos_banco {
  double preparos = 0, execucoes = 0, fechamentos = 0, resets = 0, pings = 0, perguntas = 0;

  comandos_banco& operator+=(const comandos_banco& o) {
    preparos += o.preparos, execucoes += o.execucoes, fechamentos += o.fechamentos;
    resets += o.resets, pings += o.pings, perguntas += o.perguntas;
    return *this;
  }
  comandos_banco operator-(const comandos_banco& o) const {
    // The reading that ends an interval is one question itself.
    return {preparos - o.preparos, execucoes - o.execucoes, fechamentos - o.fechamentos,
            resets - o.resets,     pings - o.pings,         perguntas - o.perguntas - 1};
  }
  double consultas_simples() const { return perguntas - execucoes; }
  double idas_e_voltas() const { return preparos + execucoes + resets + pings + consultas_simples(); }
};

comandos_banco ler_comandos() {
  auto conexao = tovra::test::admin_connection();
  std::map<std::string, double> valores;
  if (mysql_query(conexao.get(),
                  "SHOW GLOBAL STATUS WHERE Variable_name IN ('Com_stmt_prepare', 'Com_stmt_execute', "
                  "'Com_stmt_close', 'Com_stmt_reset', 'Com_admin_commands', 'Questions')") == 0) {
    if (MYSQL_RES* r = mysql_store_result(conexao.get())) {
      while (MYSQL_ROW linha = mysql_fetch_row(r)) valores[linha[0]] = std::atof(linha[1]);
      mysql_free_result(r);
    }
  }
  return {valores["Com_stmt_prepare"], valores["Com_stmt_execute"],   valores["Com_stmt_close"],
          valores["Com_stmt_reset"],   valores["Com_admin_commands"], valores["Questions"]};
}

// One run of authorisations: what the clients saw and what the server, the
// double and the database spent.
struct medidas {
  double segundos = 0, cpu_servidor = 0, cpu_duplo = 0, autorizadas = 0;
  std::vector<double> latencias_ms;
  comandos_banco comandos;
};

// The other build of the program that the authorisations run against too,
// in turns with this tree's: TOVRA_BENCH_TOVRA_ANTERIOR, its path; null
// when unset.
std::unique_ptr<servidor_tovra> servidor_anterior(benchmark::State& state) {
  const char* programa = std::getenv("TOVRA_BENCH_TOVRA_ANTERIOR");
  if (programa == nullptr || *programa == '\0') return nullptr;
  auto servidor = std::make_unique<servidor_tovra>(tovra::test::sistema::opcoes_servidor{}, programa);
  if (!servidor->iniciado()) state.SkipWithError("o servidor anterior não iniciou");
  return servidor;
}

// `clientes` clients at once, each authorising its batch one after the other
// through `um` (true when authorised), against the server and the in-process
// double: time, both CPU figures and each authorisation's latency.
template <typename pedido, typename cliente>
void medir(medidas& m, const servidor_tovra& servidor, std::vector<std::vector<pedido>>& lotes, cliente um) {
  auto& duplo = mundo::obter().sefaz();
  const comandos_banco banco_antes = ler_comandos();
  const double cpu_antes = cpu_s(servidor.pid()), duplo_antes = duplo.cpu_segundos();
  const auto inicio = clock_type::now();
  std::vector<std::future<std::vector<double>>> fim;
  for (auto& lote : lotes) fim.push_back(std::async(std::launch::async, [&lote, &um] { return um(lote); }));
  for (auto& f : fim) {
    auto l = f.get();
    m.latencias_ms.insert(m.latencias_ms.end(), l.begin(), l.end());
  }
  m.segundos += std::chrono::duration<double>(clock_type::now() - inicio).count();
  m.cpu_servidor += cpu_s(servidor.pid()) - cpu_antes;
  m.cpu_duplo += duplo.cpu_segundos() - duplo_antes;
  m.comandos += ler_comandos() - banco_antes;
  m.autorizadas = static_cast<double>(m.latencias_ms.size());
}

// The counters of an authorisation run: per second (and as a share of the
// raw signatures as many threads make, razao_assinaturas_paralelas), the
// server's CPU per authorisation as a multiple of the raw signature
// (razao_cpu_assinatura) and beyond it, the double's CPU beside it, the
// median latency over the CPU both spend on one (razao_p50_cpu: 1 when no
// time goes to waiting), and the database commands per authorisation, with
// the round trips among them. Beside the previous build, when it ran: its
// rate and CPU as ratios, and its round trips. The targets are counters
// alvo_max_NAME and alvo_min_NAME, bounds of the counter NAME.
void relatar(benchmark::State& state, const medidas& m, int clientes, int esperadas,
             const medidas* anterior = nullptr) {
  if (m.autorizadas < esperadas) state.SkipWithError("nem todas autorizadas");
  if (m.autorizadas <= 0) return;
  const double assinatura = segundos_por_assinatura();
  const double servidor = m.cpu_servidor / m.autorizadas, duplo = m.cpu_duplo / m.autorizadas;
  const double por_segundo = m.autorizadas / m.segundos;
  std::vector<double> l = m.latencias_ms;
  std::nth_element(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2), l.end());
  const double p50 = l[l.size() / 2];
  state.counters["por_segundo"] = por_segundo;
  state.counters["razao_assinaturas_paralelas"] = por_segundo / assinaturas_por_segundo(clientes);
  state.counters["cpu_ms_por_autorizacao"] = servidor * 1000;
  state.counters["razao_cpu_assinatura"] = servidor / assinatura;
  state.counters["cpu_alem_ms"] = (servidor - assinatura) * 1000;
  state.counters["cpu_duplo_ms_por_autorizacao"] = duplo * 1000;
  state.counters["cpu_assinatura_ms"] = assinatura * 1000;
  state.counters["p50_ms"] = p50;
  state.counters["razao_p50_cpu"] = p50 / ((servidor + duplo) * 1000);
  const comandos_banco& c = m.comandos;
  const double n = m.autorizadas;
  state.counters["sql_preparos_por_autorizacao"] = c.preparos / n;
  state.counters["sql_execucoes_por_autorizacao"] = c.execucoes / n;
  state.counters["sql_fechamentos_por_autorizacao"] = c.fechamentos / n;
  state.counters["sql_resets_por_autorizacao"] = c.resets / n;
  state.counters["sql_pings_por_autorizacao"] = c.pings / n;
  state.counters["sql_consultas_simples_por_autorizacao"] = c.consultas_simples() / n;
  state.counters["idas_e_voltas_por_autorizacao"] = c.idas_e_voltas() / n;
  state.counters["alvo_max_razao_cpu_assinatura"] = 3;
  state.counters["alvo_max_idas_e_voltas_por_autorizacao"] = 15;
  if (anterior == nullptr || anterior->autorizadas <= 0) return;
  state.counters["razao_por_segundo_anterior"] = por_segundo / (anterior->autorizadas / anterior->segundos);
  state.counters["razao_cpu_anterior"] = servidor / (anterior->cpu_servidor / anterior->autorizadas);
  state.counters["anterior_por_segundo"] = anterior->autorizadas / anterior->segundos;
  state.counters["anterior_cpu_ms_por_autorizacao"] = anterior->cpu_servidor / anterior->autorizadas * 1000;
  state.counters["anterior_idas_e_voltas_por_autorizacao"] = anterior->comandos.idas_e_voltas() / anterior->autorizadas;
  if (clientes >= 8) state.counters["alvo_min_razao_por_segundo_anterior"] = 2;
}

double ms_desde(clock_type::time_point inicio) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - inicio).count();
}

// The iterations of an authorisation benchmark: new batches from `lotes`
// for each server, authorised by the clients `cliente` makes for a port,
// first on this tree's server, then on the previous build's when it runs;
// then the report of `por_iteracao` authorisations an iteration.
template <typename fazer_lotes, typename fazer_cliente>
void em_turnos(benchmark::State& state, const servidor_tovra& servidor, const servidor_tovra* anterior,
               std::uint16_t (servidor_tovra::*porta)() const, fazer_lotes lotes, fazer_cliente cliente,
               int por_iteracao) {
  medidas m, ma;
  for (auto _ : state) {
    state.PauseTiming();
    auto deste = lotes();
    auto do_anterior = anterior != nullptr ? lotes() : decltype(deste){};
    state.ResumeTiming();
    medir(m, servidor, deste, cliente((servidor.*porta)()));
    if (anterior != nullptr) medir(ma, *anterior, do_anterior, cliente((anterior->*porta)()));
  }
  relatar(state, m, static_cast<int>(state.range(0)), por_iteracao * static_cast<int>(state.iterations()),
          anterior != nullptr ? &ma : nullptr);
}

// Authorisations of 1-item NF-e through the gRPC API, `range(0)` clients at
// once.
void autorizacao_grpc(benchmark::State& state) {
  static std::atomic<std::uint32_t> numero{200000};
  mundo_pronto();
  segundos_por_assinatura();
  servidor_tovra servidor;
  if (!servidor.iniciado()) {
    state.SkipWithError("o servidor não iniciou");
    return;
  }
  const auto anterior = servidor_anterior(state);
  const int clientes = static_cast<int>(state.range(0));
  const int por_cliente = 25;
  auto lotes = [clientes] {
    std::vector<std::vector<req::AutorizarXml>> l(clientes);
    for (auto& lote : l)
      for (int i = 0; i < por_cliente; ++i)
        lote.push_back(tovra::test::pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero.fetch_add(1)));
    return l;
  };
  auto cliente = [](std::uint16_t porta) {
    return [porta](const std::vector<req::AutorizarXml>& lote) {
      auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta));
      std::vector<double> latencias;
      for (const auto& p : lote) {
        resp::AutorizarXml a;
        ::grpc::ClientContext ctx;
        tovra::test::grpc::prazo(ctx, 60000ms);
        const auto inicio = clock_type::now();
        if (stub.AutorizarXml(&ctx, p, &a).ok() && a.situacao() == tovra::grpc::data::SITUACAO_AUTORIZADO)
          latencias.push_back(ms_desde(inicio));
      }
      return latencias;
    };
  };
  em_turnos(state, servidor, anterior.get(), &servidor_tovra::porta_grpc, lotes, cliente, clientes * por_cliente);
}

// The same through kanten at the newest protocol: `range(0)` connections, each
// authorising NFC-e from data one after the other.
void autorizacao_kanten(benchmark::State& state) {
  static std::atomic<std::uint32_t> numero{400000};
  auto& mk = mundo_pronto();
  segundos_por_assinatura();
  servidor_tovra servidor;
  if (!servidor.iniciado()) {
    state.SkipWithError("o servidor não iniciou");
    return;
  }
  const auto anterior = servidor_anterior(state);
  namespace kp = tovra::test::kanten;
  const auto versao = kp::versao_mais_nova;
  const std::string empresa = mk.cnpj.to_string();
  const int clientes = static_cast<int>(state.range(0));
  const int por_cliente = 25;
  auto lotes = [clientes, &empresa, versao] {
    std::vector<std::vector<std::string>> l(clientes);
    for (auto& lote : l)
      for (int i = 0; i < por_cliente; ++i)
        lote.push_back(kp::pedido(kp::pedidos::autorizar_nfce(empresa, numero.fetch_add(1)), versao));
    return l;
  };
  auto cliente = [versao](std::uint16_t porta) {
    return [porta, versao](const std::vector<std::string>& lote) {
      std::vector<double> latencias;
      auto c = tovra::test::kanten_client::conectar(porta);
      if (!c || !c->handshake(versao)) return latencias;
      for (const auto& p : lote) {
        const auto inicio = clock_type::now();
        if (!c->enviar(p)) break;
        const auto r = kp::ler_resposta(*c, versao, 60000ms);
        if (r && r->como<56>() && r->como<56>()->codigo_status == 100) latencias.push_back(ms_desde(inicio));
      }
      return latencias;
    };
  };
  em_turnos(state, servidor, anterior.get(), &servidor_tovra::porta_kanten, lotes, cliente, clientes * por_cliente);
}

// Rounds of load as a user's load client gives them (6 fresh gRPC clients
// authorising for a while, the next round a second later), then the server
// left idle longer than the double keeps an idle connection: the
// descriptors it holds and its connections to the double, after the rounds
// and after the idle time, beside the descriptors it held after the first
// round (the anchor: its database sessions and threads are open by then).
void descritores_apos_rodadas(benchmark::State& state) {
  static std::atomic<std::uint32_t> numero{600000};
  mundo_pronto();
  const int porta_duplo = mundo::obter().sefaz().porta();
  for (auto _ : state) {
    servidor_tovra servidor;
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    std::this_thread::sleep_for(500ms);
    const double antes = static_cast<double>(tovra::test::descritores(servidor.pid()));
    double apos_primeira = 0;
    for (int rodada = 0; rodada < 6; ++rodada) {
      std::vector<std::future<void>> clientes;
      for (int c = 0; c < 6; ++c)
        clientes.push_back(std::async(std::launch::async, [&servidor] {
          auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(servidor.porta_grpc()));
          for (int i = 0; i < 10; ++i) {
            resp::AutorizarXml a;
            ::grpc::ClientContext ctx;
            tovra::test::grpc::prazo(ctx, 60000ms);
            stub.AutorizarXml(
                &ctx, tovra::test::pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero.fetch_add(1)),
                &a);
          }
        }));
      for (auto& f : clientes) f.get();
      if (rodada == 0) apos_primeira = static_cast<double>(tovra::test::descritores(servidor.pid()));
      std::this_thread::sleep_for(1s);
    }
    const double apos_rodadas = static_cast<double>(tovra::test::descritores(servidor.pid()));
    const auto conexoes_rodadas = tovra::test::conexoes_para(servidor.pid(), porta_duplo);
    // The double closes a connection idle for 5 s.
    std::this_thread::sleep_for(8s);
    const double apos_ocioso = static_cast<double>(tovra::test::descritores(servidor.pid()));
    const auto conexoes_ocioso = tovra::test::conexoes_para(servidor.pid(), porta_duplo);
    state.counters["descritores_antes"] = antes;
    state.counters["descritores_apos_primeira"] = apos_primeira;
    state.counters["descritores_apos_rodadas"] = apos_rodadas;
    state.counters["descritores_apos_ocioso"] = apos_ocioso;
    state.counters["close_wait_apos_rodadas"] = static_cast<double>(conexoes_rodadas.close_wait);
    state.counters["close_wait_apos_ocioso"] = static_cast<double>(conexoes_ocioso.close_wait);
    state.counters["estabelecidas_apos_ocioso"] = static_cast<double>(conexoes_ocioso.estabelecidas);
    state.counters["razao_descritores_rodadas"] = apos_rodadas / apos_primeira;
    state.counters["razao_descritores_ocioso"] = apos_ocioso / apos_primeira;
    state.counters["alvo_max_razao_descritores_ocioso"] = 1;
    state.counters["alvo_max_close_wait_apos_ocioso"] = 0;
  }
}

}  // namespace

BENCHMARK(inicio_e_memoria_ociosa)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(conexoes_kanten_ociosas)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(autorizacao_grpc)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(autorizacao_kanten)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(descritores_apos_rodadas)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
