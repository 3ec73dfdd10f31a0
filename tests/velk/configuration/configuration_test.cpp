#include <gtest/gtest.h>

#include <string>

#include "velk/configuration/parser/error.h"
#include "velk/configuration/util.h"

namespace util = velk::configuration::v5::util;
namespace perr = velk::configuration::v5::parser::error;

namespace {

TEST(configuration_util, encode_is_base64_and_decode_its_inverse) {
  struct caso {
    std::string plano;
    std::string codificado;
  };
  const caso casos[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"s3nh@ çã", "czNuaEAgw6fDow=="},
      {std::string("\0\xff", 2), "AP8="},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(util::encode(c.plano), c.codificado);
    EXPECT_EQ(util::decode(c.codificado), c.plano) << c.codificado;
  }
}

TEST(configuration_util, decode_of_a_text_that_is_not_base64_is_empty) {
  for (const char* ruim : {"Zg", "Zg=", "Z===", "Zm9v!", "Zm=v", "Zh==", "Zm9=", "Zg==Zg==", "senha"})
    EXPECT_EQ(util::decode(ruim), "") << ruim;
}

TEST(configuration_parser_error, errors_carry_their_path_into_core_errors) {
  const velk::core::v6::error ausente = perr::make_field_not_found("<doc>.main_database.port");
  ASSERT_NE(ausente.get_if<perr::field_not_found>(), nullptr);
  EXPECT_EQ(ausente.get_if<perr::field_not_found>()->get_path(), "<doc>.main_database.port");
  EXPECT_EQ(ausente.get_if<perr::invalid_value>(), nullptr);
  EXPECT_EQ(ausente.get_message(), "Campo não encontrado: <doc>.main_database.port");

  struct caso {
    int codigo;
    const char* mensagem;
  };
  const caso casos[] = {
      {0, "Tipo do campo difere do esperado: <doc>.x"},
      {1, "Valor repetido: <doc>.x"},
      {2, "Valor inválido: <doc>.x"},
      {3, "Erro ao converter valor do campo: <doc>.x"},
      {9, "Erro desconhecido (9): <doc>.x"},
  };
  for (const auto& c : casos) {
    const velk::core::v6::error e = perr::make_invalid_value("<doc>.x", c.codigo);
    ASSERT_NE(e.get_if<perr::invalid_value>(), nullptr);
    EXPECT_EQ(e.get_if<perr::invalid_value>()->get_code(), c.codigo);
    EXPECT_EQ(e.get_if<perr::invalid_value>()->get_path(), "<doc>.x");
    EXPECT_EQ(e.get_message(), c.mensagem);
  }
}

}  // namespace
