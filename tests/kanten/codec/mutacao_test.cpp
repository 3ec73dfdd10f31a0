// The fuzz entry point over bodies mutated from valid ones, with a fixed
// seed: no input may crash the reader or make it keep storage beyond the body.

#include <gtest/gtest.h>

#include <random>

#include "bytes.h"
#include "documento_exemplo.h"
#include "kanten/codec/corpos.h"
#include "kanten/codec/message_serializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho);

namespace {

using namespace tovra::network::kanten;

TEST(kanten_mutacao, corpos_mutados_nao_derrubam_o_leitor) {
  request::autorizacao_nfe nfe;
  nfe.cnpj = *velk::erp::v10::cnpj::from_string("11222333000181");
  nfe.nota_fiscal = documento_exemplo(false);
  std::vector<std::vector<std::uint8_t>> sementes;
  for (std::int32_t p : {5, 18, 32}) {
    detail::saida_vetor saida;
    ASSERT_TRUE(detail::escrever_mensagem(saida, p, message(std::in_place_index<8>, nfe)).has_value());
    std::vector<std::uint8_t> entrada{8, static_cast<std::uint8_t>(p)};
    entrada.insert(entrada.end(), saida.bytes().begin() + 12, saida.bytes().end());
    sementes.push_back(std::move(entrada));
  }
  std::mt19937 gerador(12345);
  for (int rodada = 0; rodada < 3000; ++rodada) {
    auto entrada = sementes[static_cast<std::size_t>(rodada) % sementes.size()];
    const int mudancas = 1 + static_cast<int>(gerador() % 8);
    for (int i = 0; i < mudancas; ++i) {
      const std::size_t pos = 2 + gerador() % (entrada.size() - 2);
      entrada[pos] = static_cast<std::uint8_t>(gerador());
    }
    if (rodada % 5 == 0) entrada.resize(2 + gerador() % (entrada.size() - 2));
    if (rodada % 7 == 0) entrada[0] = static_cast<std::uint8_t>(gerador());
    LLVMFuzzerTestOneInput(entrada.data(), entrada.size());
  }
}

}  // namespace
