#include "servico/standby/servico_receita.h"

#include <gtest/gtest.h>

#include <chrono>

#include "servico/relogio.h"

namespace tovra::app {
namespace {

TEST(ServicoReceita, StoredCodesAndNames) {
  struct caso {
    int valor;
    int codigo;
    const char* nome;
  };
  constexpr caso casos[] = {{0, 1, "autorizacao"},  {1, 2, "consulta_cadastro"},   {2, 3, "consulta_protocolo"},
                            {3, 4, "inutilizacao"}, {4, 5, "recepcao_evento"},     {5, 6, "retorno_autorizacao"},
                            {6, 7, "status"},       {9, 10, "retorno_autorizacao"}};
  for (const caso& c : casos) {
    const auto sv = static_cast<servico_receita>(c.valor);
    EXPECT_EQ(codigo_servico_receita(sv), c.codigo) << c.valor;
    EXPECT_EQ(nome_servico_receita(sv), c.nome) << c.valor;
  }
}

// Overrides nest and each end gives back what was there before.
TEST(Relogio, ScopedOverridesNest) {
  using servico::relogio;
  const relogio::instante t(std::chrono::milliseconds(1'700'000'000'000));
  {
    relogio::fixo externo(t);
    EXPECT_EQ(relogio::agora_ms(), 1'700'000'000'000);
    {
      relogio::fixo interno(t + std::chrono::hours(1));
      interno.avancar(std::chrono::milliseconds(5));
      EXPECT_EQ(relogio::agora_ms(), 1'700'003'600'005);
      EXPECT_EQ(relogio::agora_qdatetime().toMSecsSinceEpoch(), 1'700'003'600'005);
      EXPECT_EQ(relogio::agora_datetime().to_milliseconds_since_epoch(), 1'700'003'600'005);
    }
    EXPECT_EQ(relogio::agora_ms(), 1'700'000'000'000);
  }
  const auto antes = std::chrono::system_clock::now();
  const auto agora = relogio::agora();
  EXPECT_GE(agora, antes);
  EXPECT_LE(agora, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace tovra::app
