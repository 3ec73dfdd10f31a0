// Decoding and encoding of an NF-e authorisation body, in bytes per second,
// beside a plain copy of the same bytes.

#include <benchmark/benchmark.h>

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

void decodificar(benchmark::State& state) {
  const auto corpo = escrever(nota_com(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    message_deserializer d(velk::io::v6::const_buffer(corpo.data(), corpo.size()), indice);
    velk::erp::v10::fiscal::nota_fiscal nota;
    d.read_nota_fiscal(nota);
    benchmark::DoNotOptimize(nota);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpo.size()));
}

void codificar(benchmark::State& state) {
  const auto nota = nota_com(static_cast<std::size_t>(state.range(0)));
  const auto tamanho = escrever(nota).size();
  std::vector<std::uint8_t> area(tamanho);
  for (auto _ : state) {
    message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), indice);
    s.write_nota_fiscal(nota);
    benchmark::DoNotOptimize(area.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tamanho));
}

void copiar(benchmark::State& state) {
  const auto corpo = escrever(nota_com(static_cast<std::size_t>(state.range(0))));
  std::vector<std::uint8_t> destino(corpo.size());
  for (auto _ : state) {
    std::memcpy(destino.data(), corpo.data(), corpo.size());
    benchmark::DoNotOptimize(destino.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpo.size()));
}

}  // namespace

BENCHMARK(decodificar)->Arg(1)->Arg(500);
BENCHMARK(codificar)->Arg(1)->Arg(500);
BENCHMARK(copiar)->Arg(1)->Arg(500);

BENCHMARK_MAIN();
