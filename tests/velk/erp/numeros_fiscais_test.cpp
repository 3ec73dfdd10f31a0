#include <gtest/gtest.h>

#include <string>

#include "velk/core/converter.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"

namespace erp = velk::erp::v10;
namespace core = velk::core::v6;

TEST(cnpj, from_string_aceita_somente_14_digitos_com_verificadores_corretos) {
  struct caso {
    const char* texto;
    bool valido;
  };
  const caso casos[] = {
      {"11222333000181", true},      {"11222333000180", false},  // second check digit wrong
      {"11222333000191", false},                                 // first check digit wrong
      {"00000000000191", true},                                  // leading zeros kept
      {"1122233300018", false},      {"112223330001810", false}, {"", false},
      {"11.222.333/0001-81", false}, {"+1222333000181", false},  {"-1222333000181", false},
      {"1122233300018a", false},     {"00000000000000", false},  {" 11222333000181", false},
  };
  for (const auto& c : casos) EXPECT_EQ(erp::cnpj::from_string(c.texto).has_value(), c.valido) << c.texto;
}

TEST(cnpj, from_number_e_to_string_mantem_zeros_a_esquerda) {
  auto c = erp::cnpj::from_number(191);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c.value().to_string(), "00000000000191");
  EXPECT_EQ(c.value().to_number(), 191u);
  EXPECT_FALSE(erp::cnpj::from_number(190).has_value());
  EXPECT_FALSE(erp::cnpj::from_number(0).has_value());
  EXPECT_FALSE(erp::cnpj::from_number(100000000000000ULL + 191).has_value());
  auto erro = erp::cnpj::from_number(12);
  ASSERT_FALSE(erro.has_value());
  EXPECT_EQ(erro.get_error().message(), "CNPJ inválido");
  EXPECT_EQ(erp::cnpj::from_string("11222333000181").value().get_raiz(), "11222333");
}

TEST(cpf, aceita_somente_11_digitos_sem_sinais) {
  struct caso {
    const char* texto;
    bool valido;
  };
  const caso casos[] = {
      {"52998224725", true},
      {"52998224724", false},
      {"52998224715", false},
      {"00000000191", true},
      {"5299822472", false},
      {"529982247250", false},
      {"", false},
      {"-52998224725", false},
      {"+2998224725", false},
      {"529.982.247-25", false},
      {"00000000000", false},
      {"11111111111", true},  // repeated digits pass the check digits
  };
  for (const auto& c : casos) EXPECT_EQ(erp::cpf::from_string(c.texto).has_value(), c.valido) << c.texto;
  auto n = erp::cpf::from_number(191);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n.value().to_string(), "00000000191");
  EXPECT_FALSE(erp::cpf::from_number(12).has_value());
}

TEST(numeros_fiscais, conversores_seguem_o_protocolo) {
  auto c = erp::cnpj::from_string("11222333000181").value();
  char pequeno[4];
  std::size_t tamanho = sizeof pequeno;
  EXPECT_EQ(core::chars_converter<erp::cnpj>::make_chars(pequeno, tamanho, c), 1);
  EXPECT_EQ(tamanho, 14u);
  std::string texto;
  ASSERT_TRUE(core::to_text(c, texto));
  EXPECT_EQ(texto, "11222333000181");

  erp::cnpj lido;
  EXPECT_EQ(core::value_converter<erp::cnpj>::make_value(lido, "11222333000181", 14), 0);
  EXPECT_EQ(lido, c);
  EXPECT_EQ(core::value_converter<erp::cnpj>::make_value(lido, "11222333000180", 14), 3);
  EXPECT_EQ(core::value_converter<erp::cnpj>::make_value(lido, nullptr, 3), 2);
  EXPECT_EQ(core::value_converter<erp::cnpj>::make_value(lido, "1", -1), 2);
  EXPECT_EQ(lido, c);

  erp::cpf p;
  EXPECT_EQ(core::value_converter<erp::cpf>::make_value(p, "52998224725", 11), 0);
  ASSERT_TRUE(core::to_text(p, texto));
  EXPECT_EQ(texto, "52998224725");
  EXPECT_EQ(core::value_converter<erp::cpf>::make_value(p, "-2998224725", 11), 3);
}
