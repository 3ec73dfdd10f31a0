#include "rejeicoes/ws/data/reader.h"

#include <gtest/gtest.h>

#include <string>

#include "rejeicoes/status_category.h"

namespace tovra::rejeicoes_app::ws::data {
namespace {

using velk::core::v6::result::stack;

const std::string completo =
    R"("id": "1", "motivo": "m", "codigo_uf": "35", "numero": "000000123", "versao_layout": "4.00",
       "codigo_status": "539", "cnpj": "11222333000181", "modelo": "55", "serie": "001",
       "data_rejeicao": "2024-05-01T10:30:00-03:00")";

std::string arg(const stack& s, const std::string& name) {
  for (const auto& a : s.get_argument_range())
    if (a.get_name() == name) return a.get_value();
  return "<absent>";
}

TEST(ConverterResposta, FailureTable) {
  struct caso {
    std::string corpo;
    int code;
    const char* path;
    const char* detalhe_nome;
    const char* detalhe;
  };
  const caso casos[] = {
      {"[]", 5, "<doc>", "type_received", "array"},
      {R"({"outro": 1})", 6, "<doc>", "member_name", "data"},
      {R"({"data": {}})", 5, "<doc>.data", "type_expected", "array"},
      {R"({"data": [1]})", 5, "<doc>.data[0]", "type_expected", "object"},
      {R"({"data": [{"id": "1"}]})", 6, "<doc>.data[0]", "member_name", "motivo"},
      {R"({"data": [{"id": "1", "codigo_uf": "35"}]})", 6, "<doc>.data[0]", "member_name", "motivo"},
      {R"({"data": [{)" + completo + R"(, "codigo_status": 539}]})", 0, "", "", ""},  // first member wins
      {R"({"data": [{)" + completo.substr(0, completo.find(R"("codigo_status")")) + R"("codigo_status": 539}]})", 5,
       "<doc>.data[0].codigo_status", "type_received", "number"},
      {R"({"data": [{)" + completo + R"(, "application_info": null}]})", 5, "<doc>.data[0].application_info",
       "type_received", "null"},
      {R"({"data": [{)" + completo + R"(}, 7]})", 5, "<doc>.data[1]", "type_received", "number"},
  };
  for (const auto& c : casos) {
    stack s;
    auto lista = converter_resposta(velk::core::v6::byte_array(c.corpo), s);
    if (c.code == 0) {
      EXPECT_FALSE(s.failed()) << c.corpo;
      continue;
    }
    EXPECT_TRUE(lista.empty()) << c.corpo;
    ASSERT_TRUE(s.failed()) << c.corpo;
    EXPECT_TRUE(s.get_category() == status_category::instance()) << c.corpo;
    EXPECT_EQ(s.get_value(), c.code) << c.corpo;
    EXPECT_EQ(arg(s, "path"), c.path) << c.corpo;
    EXPECT_EQ(arg(s, c.detalhe_nome), c.detalhe) << c.corpo;
  }
}

TEST(ConverterResposta, ReadsRecordsInOrderAndIgnoresExtraMembers) {
  stack s;
  auto lista =
      converter_resposta(velk::core::v6::byte_array(R"({"total": 2, "data": [{)" + completo + R"(, "extra": [1]}, {)" +
                                                    completo + R"(, "application_info": "pdv 1.2"}]})"),
                         s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0].numero, "000000123");
  EXPECT_FALSE(lista[0].application_info.has_value());
  EXPECT_EQ(lista[1].application_info.value(), "pdv 1.2");

  EXPECT_TRUE(converter_resposta(velk::core::v6::byte_array(R"({"data": []})"), s).empty());
  EXPECT_FALSE(s.failed());
  converter_resposta(velk::core::v6::byte_array("not json"), s);
  EXPECT_TRUE(s.failed());
}

}  // namespace
}  // namespace tovra::rejeicoes_app::ws::data
