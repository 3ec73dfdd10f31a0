#include <gtest/gtest.h>

#include <string>

#include "velk/core/converter.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace erp = velk::erp::v10;
namespace erfb = velk::erp::v10::erfb;
namespace core = velk::core::v6;

namespace {
constexpr const char* chave_sp = "35240511222333000181550010000001231123456785";
}

TEST(chave_acesso, tabela_de_textos) {
  struct caso {
    const char* texto;
    bool valida;
  };
  const caso casos[] = {
      {chave_sp, true},
      {"43240511222333000181650010000000079123456786", true},
      {"35240511222333000181550010000001231123456784", false},   // check digit
      {"3524051122233300018155001000000123112345678", false},    // 43 digits
      {"352405112223330001815500100000012311234567850", false},  // 45 digits
      {"10240511222333000181550010000001231123456785", false},   // no state 10
      {"35240511222333000181570010000001231123456782", false},   // model 57
      {"3524051122233300018155001000000123112345678a", false},
      {"-5240511222333000181550010000001231123456785", false},
      {"", false},
  };
  for (const auto& c : casos) {
    erfb::chave_acesso chave;
    const std::string texto = c.texto;
    EXPECT_EQ(core::from_text(chave, texto) == 0, c.valida) << texto;
    EXPECT_EQ(erfb::chave_acesso::from_string(texto).has_value(), c.valida) << texto;
  }
}

TEST(chave_acesso, campos_da_chave) {
  auto lida = erfb::chave_acesso::from_string(chave_sp);
  ASSERT_TRUE(lida.has_value());
  const auto& c = lida.value();
  EXPECT_EQ(c.get_estado(), erp::estado::sp);
  EXPECT_EQ(c.get_ano(), 24);
  EXPECT_EQ(c.get_mes(), 5);
  EXPECT_EQ(c.get_cnpj().to_string(), "11222333000181");
  EXPECT_EQ(c.get_modelo(), erfb::modelo::nfe);
  EXPECT_EQ(c.get_serie(), 1);
  EXPECT_EQ(c.get_numero(), 123u);
  EXPECT_EQ(c.get_tipo_emissao(), 1);
  EXPECT_EQ(c.get_codigo_numerico(), 12345678u);
  EXPECT_EQ(c.get_digito_verificador(), 5);

  std::string texto;
  ASSERT_TRUE(core::to_text(c, texto));
  EXPECT_EQ(texto, chave_sp);
  EXPECT_FALSE(core::to_text(erfb::chave_acesso{}, texto));
}

TEST(chave_acesso, montar_calcula_o_digito) {
  auto c = erfb::chave_acesso::montar(erp::estado::sp, 24, 5, "11222333000181", erfb::modelo::nfe, 1, 123, 1, 12345678);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c.value().to_string(), chave_sp);
  // A producer's CPF is written with leading zeros.
  auto cpf =
      erfb::chave_acesso::montar(erp::estado::rs, 24, 12, "52998224725", erfb::modelo::nfce, 999, 999999999, 9, 0);
  ASSERT_TRUE(cpf.has_value());
  EXPECT_EQ(cpf.value().get_documento_emitente(), "00052998224725");
  EXPECT_FALSE(
      erfb::chave_acesso::montar(erp::estado::sp, 24, 13, "11222333000181", erfb::modelo::nfe, 1, 1, 1, 1).has_value());
  EXPECT_FALSE(erfb::chave_acesso::montar(erp::estado::sp, 24, 1, "11222333000181", erfb::modelo::nfe, 1000, 1, 1, 1)
                   .has_value());
}
