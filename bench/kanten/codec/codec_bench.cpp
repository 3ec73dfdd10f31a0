// Decoding and encoding of an NF-e authorisation body, in bytes per second,
// beside a plain copy of the same bytes out of cache, measured in the same
// run: each prints its speed as a fraction of the copy's and of a plain copy
// of the decoded record (the construction and allocations that any decode
// into these records makes).

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <vector>

#include "documento_exemplo.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/erp/fiscal/nota_fiscal.h"

namespace {

using tovra::network::kanten::detail::message_deserializer;
using tovra::network::kanten::detail::message_serializer;

constexpr std::int32_t indice = 32;

velk::erp::v10::fiscal::nota_fiscal nota_com(std::size_t itens) {
  auto nota = documento_exemplo(false);
  const auto modelo = nota.get_produtos().front();
  nota.set_produtos(std::vector<velk::erp::v10::fiscal::produto>(itens, modelo));
  return nota;
}

std::vector<std::uint8_t> escrever(const velk::erp::v10::fiscal::nota_fiscal& nota) {
  std::vector<std::uint8_t> area(1024);
  for (;;) {
    message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), indice);
    s.write_nota_fiscal(nota);
    if (s.estado() == message_serializer::estado_escrita::ok) {
      area.resize(s.contagem());
      return area;
    }
    area.assign(s.contagem(), 0);
  }
}

// Processor time of this thread: the speeds of a run on a busy machine stay
// comparable with each other.
double segundos_cpu() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Bytes per second of `passo`, which handles `bytes` bytes, over some 50 ms.
template <class F>
double por_segundo(std::size_t bytes, F passo) {
  std::size_t vezes = 0;
  const double inicio = segundos_cpu();
  double agora = inicio;
  while (agora - inicio < 0.05) {
    for (int i = 0; i < 16; ++i) passo();
    vezes += 16;
    agora = segundos_cpu();
  }
  return static_cast<double>(vezes * bytes) / (agora - inicio);
}

// The anchors of this run: memcpy of the body and a copy of the record.
struct ancoras {
  double copia = 0;
  double registro = 0;
};

ancoras medir_ancoras(const std::vector<std::uint8_t>& corpo, const velk::erp::v10::fiscal::nota_fiscal& nota) {
  std::vector<std::uint8_t> destino(corpo.size());
  ancoras a;
  a.copia = por_segundo(corpo.size(), [&] {
    std::memcpy(destino.data(), corpo.data(), corpo.size());
    benchmark::DoNotOptimize(destino.data());
    benchmark::ClobberMemory();
  });
  a.registro = por_segundo(corpo.size(), [&] {
    auto c = nota;
    benchmark::DoNotOptimize(c);
  });
  return a;
}

void informar(benchmark::State& state, std::size_t bytes, double segundos, const ancoras& a) {
  constexpr double mib = 1024.0 * 1024.0;
  const double velocidade = static_cast<double>(state.iterations() * bytes) / segundos;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["MiB_per_s"] = velocidade / mib;
  state.counters["memcpy_MiB_per_s"] = a.copia / mib;
  state.counters["ratio_to_memcpy"] = velocidade / a.copia;
  state.counters["record_copy_MiB_per_s"] = a.registro / mib;
  state.counters["ratio_to_record_copy"] = velocidade / a.registro;
}

void decodificar(benchmark::State& state) {
  std::vector<std::uint8_t> corpo;
  ancoras a;
  {
    // No other document stays alive in the loop: a large live one makes the
    // allocator give back and fault in again the decoded items' pages on
    // every pass, which measures the allocator instead of the codec.
    const auto nota = nota_com(static_cast<std::size_t>(state.range(0)));
    corpo = escrever(nota);
    a = medir_ancoras(corpo, nota);
  }
  const double inicio = segundos_cpu();
  for (auto _ : state) {
    message_deserializer d(velk::io::v6::const_buffer(corpo.data(), corpo.size()), indice);
    velk::erp::v10::fiscal::nota_fiscal nota;
    d.read_nota_fiscal(nota);
    benchmark::DoNotOptimize(nota);
  }
  informar(state, corpo.size(), segundos_cpu() - inicio, a);
}

void codificar(benchmark::State& state) {
  const auto nota = nota_com(static_cast<std::size_t>(state.range(0)));
  const auto corpo = escrever(nota);
  const auto a = medir_ancoras(corpo, nota);
  std::vector<std::uint8_t> area(corpo.size());
  const double inicio = segundos_cpu();
  for (auto _ : state) {
    message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), indice);
    s.write_nota_fiscal(nota);
    benchmark::DoNotOptimize(area.data());
  }
  informar(state, corpo.size(), segundos_cpu() - inicio, a);
}

}  // namespace

BENCHMARK(decodificar)->Arg(1)->Arg(500);
BENCHMARK(codificar)->Arg(1)->Arg(500);

BENCHMARK_MAIN();
