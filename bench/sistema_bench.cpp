// The real server as a user runs it (a child process on the private MariaDB,
// the SEFAZ double answering at once): time to ready and idle memory, the
// memory of 10,000 idle kanten connections, and authorisations through the
// gRPC API and through kanten beside the raw RSA-2048 signature of the same
// run, with the CPU the double spends on them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// One run of authorisations: what the clients saw and what the server and
// the double spent.
struct medidas {
  double segundos = 0, cpu_servidor = 0, cpu_duplo = 0, autorizadas = 0;
  std::vector<double> latencias_ms;
};

// `clientes` clients at once, each authorising its batch one after the other
// through `um` (true when authorised), against the server and the in-process
// double: time, both CPU figures and each authorisation's latency.
template <typename pedido, typename cliente>
void medir(medidas& m, const servidor_tovra& servidor, std::vector<std::vector<pedido>>& lotes, cliente um) {
  auto& duplo = mundo::obter().sefaz();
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
  m.autorizadas = static_cast<double>(m.latencias_ms.size());
}

// The counters of an authorisation run: per second (and as a share of the
// raw signatures as many threads make, razao_assinaturas_paralelas), the
// server's CPU per authorisation as a multiple of the raw signature
// (razao_cpu_assinatura) and beyond it, the double's CPU beside it, and the
// median latency over the CPU both spend on one (razao_p50_cpu: 1 when no
// time goes to waiting).
void relatar(benchmark::State& state, const medidas& m, int clientes, int esperadas) {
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
}

double ms_desde(clock_type::time_point inicio) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - inicio).count();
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
  const int clientes = static_cast<int>(state.range(0));
  const int por_cliente = 25;
  medidas m;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<req::AutorizarXml>> lotes(clientes);
    for (auto& lote : lotes)
      for (int i = 0; i < por_cliente; ++i)
        lote.push_back(tovra::test::pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero.fetch_add(1)));
    state.ResumeTiming();
    medir(m, servidor, lotes, [porta = servidor.porta_grpc()](const std::vector<req::AutorizarXml>& lote) {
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
    });
  }
  relatar(state, m, clientes, clientes * por_cliente * static_cast<int>(state.iterations()));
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
  namespace kp = tovra::test::kanten;
  const auto versao = kp::versao_mais_nova;
  const std::string empresa = mk.cnpj.to_string();
  const int clientes = static_cast<int>(state.range(0));
  const int por_cliente = 25;
  medidas m;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::string>> lotes(clientes);
    for (auto& lote : lotes)
      for (int i = 0; i < por_cliente; ++i)
        lote.push_back(kp::pedido(kp::pedidos::autorizar_nfce(empresa, numero.fetch_add(1)), versao));
    state.ResumeTiming();
    medir(m, servidor, lotes, [porta = servidor.porta_kanten(), versao](const std::vector<std::string>& lote) {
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
    });
  }
  relatar(state, m, clientes, clientes * por_cliente * static_cast<int>(state.iterations()));
}

}  // namespace

BENCHMARK(inicio_e_memoria_ociosa)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(conexoes_kanten_ociosas)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(autorizacao_grpc)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(autorizacao_kanten)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
