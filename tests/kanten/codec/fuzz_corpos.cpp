// Any (alternative, protocol index, body) is read without a crash and without
// storage beyond what the body could hold; what reads cleanly is written back.

#include <cstddef>
#include <cstdint>

#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "vigia_alocacao.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace tovra::network::kanten;
  if (tamanho < 2) return 0;
  const std::size_t indice = dados[0] % quantidade_alternativas;
  const std::int32_t versao = dados[1] % 33;
  // The fuzzer's bodies hold at most 8 KiB: one allocation of 1 MiB or more
  // is a reader reserving by a declared count instead of by the bytes it
  // holds. Only the codec is watched, never the fuzzer's own bookkeeping.
  const tovra::test::vigia_alocacao vigia(std::size_t{1} << 20);
  detail::message_deserializer d(velk::io::v6::const_buffer(dados + 2, tamanho - 2), versao);
  message lida;
  if (!detail::ler_corpo(indice, d, lida) || !d.ok()) return 0;
  detail::saida_vetor saida;
  (void)detail::escrever_mensagem(saida, versao, lida);
  return 0;
}
