#include "velk/erp/fiscal/tipo_emissao.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

using velk::core::v6::chars_converter;
using velk::core::v6::value_converter;
using velk::erp::v10::fiscal::tipo_emissao;

struct caso {
  int valor;
  std::string_view texto;
};

// Values as the repository and the emission-server table number them.
constexpr caso casos[] = {
    {0, "normal"},
    {1, "contingencia_fs_ia"},
    {2, "contingencia_scan"},
    {3, "contingencia_dpec"},
    {4, "contingencia_fs_da"},
    {5, "contingencia_svc_an"},
    {6, "contingencia_svc_rs"},
    {7, "contingencia_offline"},
};

TEST(tipo_emissao, texto_ida_e_volta) {
  for (const auto& c : casos) {
    char buffer[64];
    std::size_t size = sizeof buffer;
    ASSERT_EQ(chars_converter<tipo_emissao>::make_chars(buffer, size, static_cast<tipo_emissao>(c.valor)), 0);
    EXPECT_EQ(std::string_view(buffer, size), c.texto);

    tipo_emissao lido = tipo_emissao::normal;
    EXPECT_EQ(
        value_converter<tipo_emissao>::make_value(lido, c.texto.data(), static_cast<std::ptrdiff_t>(c.texto.size())),
        0);
    EXPECT_EQ(static_cast<int>(lido), c.valor) << c.texto;
  }
}

TEST(tipo_emissao, buffer_pequeno_informa_tamanho) {
  char buffer[4];
  std::size_t size = sizeof buffer;
  EXPECT_EQ(chars_converter<tipo_emissao>::make_chars(buffer, size, tipo_emissao::contingencia_svc_an), 1);
  EXPECT_EQ(size, std::string_view("contingencia_svc_an").size());

  std::size_t exato = size;
  std::string destino(exato, '\0');
  EXPECT_EQ(chars_converter<tipo_emissao>::make_chars(destino.data(), exato, tipo_emissao::contingencia_svc_an), 0);
  EXPECT_EQ(destino, "contingencia_svc_an");
}

TEST(tipo_emissao, valores_invalidos) {
  char buffer[64];
  std::size_t size = sizeof buffer;
  EXPECT_EQ(chars_converter<tipo_emissao>::make_chars(buffer, size, static_cast<tipo_emissao>(8)), 3);

  tipo_emissao lido = tipo_emissao::contingencia_dpec;
  const std::string_view rejeitados[] = {"", "Normal", "normal ", "1", "contingencia"};
  for (const auto texto : rejeitados) {
    EXPECT_EQ(value_converter<tipo_emissao>::make_value(lido, texto.data(), static_cast<std::ptrdiff_t>(texto.size())),
              3)
        << '"' << texto << '"';
  }
  EXPECT_EQ(value_converter<tipo_emissao>::make_value(lido, "normal", -1), 2);
  EXPECT_EQ(value_converter<tipo_emissao>::make_value(lido, nullptr, 3), 2);
  EXPECT_EQ(lido, tipo_emissao::contingencia_dpec);
}

}  // namespace
