// The server's memory over a long run at equal loads: clients of the current
// gRPC API authorising one NF-e after another, the SEFAZ double answering
// log-normally around 0.3 s, 64 and 128 clients in alternating windows (six
// of five minutes: TOVRA_BENCH_MEMORIA_JANELAS, TOVRA_BENCH_MEMORIA_MINUTOS
// for each), the server alone on two processors of this process's affinity
// (TOVRA_BENCH_MEMORIA_PROCESSADORES), the clients and the double on the
// others.
//
// Reported per window: its load, the calls answered and the server's
// resident memory at its end. The anchor of each load is its second window:
// by then the server has made what both loads need. From there to the end
// of every later window of that load the resident memory grows by at most
// 5 MB per 100,000 calls made meanwhile. Also the resident memory once
// the last window's workers have gone idle, and the mapped address space.
#include <benchmark/benchmark.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mundo.h"
#include "pedidos.h"
#include "processo.h"
#include "servidor_tovra.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace {

namespace sefaz = tovra::test::sefaz;
using tovra::test::cancelamento::mundo;
using tovra::test::sistema::servidor_tovra;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

using tovra::bench::variavel_inteira;

// This process's processors split in two: the last `n` for the server, the
// rest for everything else; nothing when there are not more than `n`.
std::optional<std::pair<std::vector<int>, std::vector<int>>> dividir_processadores(int n) {
  auto resto = tovra::bench::processadores_permitidos();
  if (n < 0 || resto.size() <= static_cast<std::size_t>(n)) return std::nullopt;
  std::vector<int> servidor(resto.end() - n, resto.end());
  resto.resize(resto.size() - static_cast<std::size_t>(n));
  return std::pair{std::move(servidor), std::move(resto)};
}

// One client over a channel of its own, authorising until told to stop.
class cliente {
 public:
  explicit cliente(std::uint16_t porta, int indice) {
    ::grpc::ChannelArguments a;
    a.SetInt("tovra.bench.cliente", indice);
    a.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    stub_ = std::make_unique<tovra::grpc::service::DOCe::Stub>(
        ::grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(porta), ::grpc::InsecureChannelCredentials(), a));
  }

  // True when the call was answered authorised.
  bool autorizar(std::uint32_t numero) {
    ::grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + 30s);
    tovra::grpc::response::doce::AutorizarXml r;
    const auto st = stub_->AutorizarXml(
        &ctx, tovra::test::pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero), &r);
    return st.ok() && r.situacao() == tovra::grpc::data::SITUACAO_AUTORIZADO;
  }

 private:
  std::unique_ptr<tovra::grpc::service::DOCe::Stub> stub_;
};

struct janela {
  int clientes = 0;
  double chamadas = 0, autorizadas = 0, rss_mb = 0, segundos = 0;
};

// `clientes` clients calling for `duracao`: the calls answered, authorised or not.
janela rodar_janela(const servidor_tovra& servidor, int clientes, clock_type::duration duracao) {
  static std::atomic<std::uint32_t> numero{3000000};
  std::atomic<long> chamadas{0}, autorizadas{0};
  const auto inicio = clock_type::now();
  const auto fim = inicio + duracao;
  std::vector<std::thread> threads;
  for (int i = 0; i < clientes; ++i)
    threads.emplace_back([&, i] {
      cliente c(servidor.porta_grpc(), i);
      while (clock_type::now() < fim) {
        if (c.autorizar(numero.fetch_add(1))) ++autorizadas;
        ++chamadas;
      }
    });
  for (auto& t : threads) t.join();
  janela j;
  j.clientes = clientes;
  j.chamadas = static_cast<double>(chamadas.load());
  j.autorizadas = static_cast<double>(autorizadas.load());
  j.segundos = std::chrono::duration<double>(clock_type::now() - inicio).count();
  j.rss_mb = tovra::bench::rss_kb(servidor.pid()) / 1024.0;
  return j;
}

void cargas_alternadas(benchmark::State& state) {
  const int janelas = variavel_inteira("TOVRA_BENCH_MEMORIA_JANELAS", 6);
  const auto duracao = std::chrono::minutes(variavel_inteira("TOVRA_BENCH_MEMORIA_MINUTOS", 5));
  const auto divisao = dividir_processadores(variavel_inteira("TOVRA_BENCH_MEMORIA_PROCESSADORES", 2));
  if (!divisao) {
    state.SkipWithError("processadores de menos para separar o servidor");
    return;
  }
  // This process, and the double's and clients' threads it starts, on the
  // rest; the server on its own processors.
  if (!tovra::bench::fixar_processadores(::getpid(), divisao->second)) {
    state.SkipWithError("o processo não pôde ser levado aos seus processadores");
    return;
  }
  auto& m = mundo::obter();
  m.gravar_arquivos_programa();
  m.sefaz().limpar_latencias();
  m.sefaz().definir_latencia({sefaz::servico::autorizacao, {}, sefaz::latencia::log_normal(300ms, 0.5)});
  tovra::test::sistema::opcoes_servidor o;
  o.processadores = tovra::bench::lista_taskset(divisao->first);
  servidor_tovra servidor(o);
  if (!servidor.iniciado()) {
    state.SkipWithError("o servidor não iniciou");
    return;
  }
  for (auto _ : state) {
    std::vector<janela> feitas;
    for (int i = 0; i < janelas; ++i) {
      feitas.push_back(rodar_janela(servidor, i % 2 == 0 ? 64 : 128, duracao));
      const auto& j = feitas.back();
      std::fprintf(stderr, "janela %d: %d clientes, %.0f chamadas (%.0f autorizadas) em %.0f s, RSS %.1f MB\n", i + 1,
                   j.clientes, j.chamadas, j.autorizadas, j.segundos, j.rss_mb);
      const std::string prefixo = "j" + std::to_string(i + 1) + "_";
      state.counters[prefixo + "clientes"] = j.clientes;
      state.counters[prefixo + "chamadas"] = j.chamadas;
      state.counters[prefixo + "rss_mb"] = j.rss_mb;
    }
    // Per load, from the end of its second window (the first leaves what the
    // load made) to the end of each later one.
    std::map<int, std::vector<std::size_t>> por_carga;
    for (std::size_t i = 0; i < feitas.size(); ++i) por_carga[feitas[i].clientes].push_back(i);
    for (const auto& [clientes, indices] : por_carga) {
      if (indices.size() < 3) continue;
      const janela& ancora = feitas[indices[1]];
      double crescimento = 0, razao = 0, chamadas = 0;
      for (std::size_t i = indices[1] + 1; i < feitas.size(); ++i) {
        chamadas += feitas[i].chamadas;
        if (feitas[i].clientes != clientes) continue;
        crescimento = std::max(crescimento, (feitas[i].rss_mb - ancora.rss_mb) / chamadas * 100000);
        razao = std::max(razao, feitas[i].rss_mb / ancora.rss_mb);
      }
      const std::string sufixo = "_" + std::to_string(clientes);
      state.counters["crescimento_mb_por_100k" + sufixo] = crescimento;
      state.counters["alvo_max_crescimento_mb_por_100k" + sufixo] = 5;
      state.counters["razao_rss_segunda_janela" + sufixo] = razao;
    }
  }
  // The workers end after 10 s idle.
  std::this_thread::sleep_for(15s);
  state.counters["rss_ocioso_mb"] = tovra::bench::rss_kb(servidor.pid()) / 1024.0;
  state.counters["vmsize_mb"] = tovra::bench::vm_kb(servidor.pid()) / 1024.0;
  m.sefaz().limpar_latencias();
}

}  // namespace

BENCHMARK(cargas_alternadas)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
