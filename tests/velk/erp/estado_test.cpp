#include <gtest/gtest.h>

#include <string>

#include "velk/core/converter.h"
#include "velk/erp/estado.h"

namespace erp = velk::erp::v10;
namespace core = velk::core::v6;

TEST(estado, siglas_e_codigos_ibge_nos_dois_sentidos) {
  struct caso {
    const char* sigla;
    std::uint16_t codigo;
  };
  const caso casos[] = {{"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
                        {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
                        {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
                        {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53}};
  for (const auto& c : casos) {
    erp::estado por_sigla{}, por_codigo{};
    ASSERT_EQ(core::from_text(por_sigla, c.sigla), 0) << c.sigla;
    ASSERT_EQ(core::from_text(por_codigo, std::to_string(c.codigo)), 0) << c.codigo;
    EXPECT_EQ(por_sigla, por_codigo);
    EXPECT_EQ(erp::get_codigo_ibge(por_sigla), c.codigo);
    std::string texto;
    ASSERT_TRUE(core::to_text(por_codigo, texto));
    EXPECT_EQ(texto, c.sigla);
  }
}

TEST(estado, textos_desconhecidos_sao_recusados) {
  for (const char* texto : {"", "S", "XX", "sp", "SPX", "10", "34", "99", "035", "-35"}) {
    erp::estado uf = erp::estado::rs;
    EXPECT_EQ(core::from_text(uf, texto), 3) << texto;
    EXPECT_EQ(uf, erp::estado::rs);
  }
  std::string texto;
  EXPECT_FALSE(core::to_text(static_cast<erp::estado>(99), texto));
}
