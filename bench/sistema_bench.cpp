// The real server as a user runs it (a child process on the private MariaDB,
// the SEFAZ double answering at once): time to ready and idle memory, the
// memory of 10,000 idle kanten connections, and authorisations through the
// gRPC API and through kanten beside the raw RSA-2048 signature of the same
// run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assinatura_rsa.h"
#include "mundo.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/grpc_client.h"
#include "support/kanten_client.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
using tovra::test::cancelamento::mundo;
using tovra::test::sistema::servidor_tovra;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Resident memory of a process in kB.
double rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string chave; f >> chave;) {
    if (chave == "VmRSS:") {
      double kb = 0;
      f >> kb;
      return kb;
    }
    std::string resto;
    std::getline(f, resto);
  }
  return 0;
}

// CPU seconds (user and system) a process has used.
double cpu_s(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto fim_nome = texto.rfind(')');
  if (fim_nome == std::string::npos) return 0;
  std::istringstream campos(texto.substr(fim_nome + 2));
  std::string campo;
  double utime = 0, stime = 0;
  for (int i = 3; campos >> campo; ++i) {
    if (i == 14) utime = std::stod(campo);
    if (i == 15) {
      stime = std::stod(campo);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double segundos_por_assinatura() {
  static const double s = [] {
    unsigned char a[512];
    for (int i = 0; i < 20; ++i) tovra::bench::assinar_rsa(a);
    const int n = 400;
    const auto inicio = clock_type::now();
    for (int i = 0; i < n; ++i) tovra::bench::assinar_rsa(a);
    return std::chrono::duration<double>(clock_type::now() - inicio).count() / n;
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

// Authorisations of 1-item NF-e through the gRPC API, `range(0)` clients at
// once: per second, and the server's CPU per authorisation as a multiple of
// the raw signature (razao_cpu_assinatura) and beyond it (cpu_alem_ms).
void autorizacao_grpc(benchmark::State& state) {
  static std::atomic<std::uint32_t> numero{200000};
  mundo_pronto();
  const double assinatura = segundos_por_assinatura();
  servidor_tovra servidor;
  if (!servidor.iniciado()) {
    state.SkipWithError("o servidor não iniciou");
    return;
  }
  const int clientes = static_cast<int>(state.range(0));
  const int por_cliente = 25;
  double cpu = 0, total = 0, segundos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<req::AutorizarXml>> lotes(clientes);
    for (auto& lote : lotes)
      for (int i = 0; i < por_cliente; ++i)
        lote.push_back(tovra::test::pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero.fetch_add(1)));
    state.ResumeTiming();
    const double cpu_antes = cpu_s(servidor.pid());
    const auto inicio = clock_type::now();
    std::vector<std::future<int>> fim;
    for (auto& lote : lotes)
      fim.push_back(std::async(std::launch::async, [&lote, porta = servidor.porta_grpc()] {
        auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta));
        int ok = 0;
        for (const auto& p : lote) {
          resp::AutorizarXml a;
          ::grpc::ClientContext ctx;
          tovra::test::grpc::prazo(ctx, 60000ms);
          if (stub.AutorizarXml(&ctx, p, &a).ok() && a.situacao() == tovra::grpc::data::SITUACAO_AUTORIZADO) ++ok;
        }
        return ok;
      }));
    int autorizadas = 0;
    for (auto& f : fim) autorizadas += f.get();
    segundos += std::chrono::duration<double>(clock_type::now() - inicio).count();
    cpu += cpu_s(servidor.pid()) - cpu_antes;
    total += autorizadas;
    if (autorizadas != clientes * por_cliente) state.SkipWithError("nem todas autorizadas");
  }
  if (total > 0) {
    state.counters["por_segundo"] = total / segundos;
    state.counters["cpu_ms_por_autorizacao"] = cpu / total * 1000;
    state.counters["razao_cpu_assinatura"] = cpu / total / assinatura;
    state.counters["cpu_alem_ms"] = (cpu / total - assinatura) * 1000;
  }
}

// The same through kanten at the newest protocol: `range(0)` connections, each
// authorising NFC-e from data one after the other.
void autorizacao_kanten(benchmark::State& state) {
  static std::atomic<std::uint32_t> numero{400000};
  auto& m = mundo_pronto();
  const double assinatura = segundos_por_assinatura();
  servidor_tovra servidor;
  if (!servidor.iniciado()) {
    state.SkipWithError("o servidor não iniciou");
    return;
  }
  namespace kp = tovra::test::kanten;
  const auto versao = kp::versao_mais_nova;
  const std::string empresa = m.cnpj.to_string();
  const int clientes = static_cast<int>(state.range(0));
  const int por_cliente = 25;
  double cpu = 0, total = 0, segundos = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::string>> lotes(clientes);
    for (auto& lote : lotes)
      for (int i = 0; i < por_cliente; ++i)
        lote.push_back(kp::pedido(kp::pedidos::autorizar_nfce(empresa, numero.fetch_add(1)), versao));
    state.ResumeTiming();
    const double cpu_antes = cpu_s(servidor.pid());
    const auto inicio = clock_type::now();
    std::vector<std::future<int>> fim;
    for (auto& lote : lotes)
      fim.push_back(std::async(std::launch::async, [&lote, porta = servidor.porta_kanten(), versao] {
        auto c = tovra::test::kanten_client::conectar(porta);
        if (!c || !c->handshake(versao)) return 0;
        int ok = 0;
        for (const auto& p : lote) {
          if (!c->enviar(p)) break;
          const auto r = kp::ler_resposta(*c, versao, 60000ms);
          if (r && r->como<56>() && r->como<56>()->codigo_status == 100) ++ok;
        }
        return ok;
      }));
    int autorizadas = 0;
    for (auto& f : fim) autorizadas += f.get();
    segundos += std::chrono::duration<double>(clock_type::now() - inicio).count();
    cpu += cpu_s(servidor.pid()) - cpu_antes;
    total += autorizadas;
    if (autorizadas != clientes * por_cliente) state.SkipWithError("nem todas autorizadas");
  }
  if (total > 0) {
    state.counters["por_segundo"] = total / segundos;
    state.counters["cpu_ms_por_autorizacao"] = cpu / total * 1000;
    state.counters["razao_cpu_assinatura"] = cpu / total / assinatura;
    state.counters["cpu_alem_ms"] = (cpu / total - assinatura) * 1000;
  }
}

}  // namespace

BENCHMARK(inicio_e_memoria_ociosa)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(conexoes_kanten_ociosas)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(autorizacao_grpc)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(autorizacao_kanten)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
