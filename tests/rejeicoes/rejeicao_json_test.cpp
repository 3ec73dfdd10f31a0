#include <gtest/gtest.h>

#include <string>

#include "rejeicoes/status_category.h"
#include "rejeicoes/ws/data/rejeicao.h"

namespace tovra::rejeicoes_app::ws::data {
namespace {

std::string escape(const std::string& in, std::size_t limite = 0) {
  return escapar_string(in.data(), in.size(), limite).to_string();
}

TEST(EscaparString, CaseTable) {
  struct caso {
    std::string entrada;
    std::string saida;
  };
  const caso casos[] = {
      {"Rejei\"cao 'x'", "Rejeicao x"},
      {"a\xC3\xA7\xC3\xA3o", "a\\u00E7\\u00E3o"},
      {"l1\nl2\r\t\b\f", "l1\\nl2\\r\\t\\b\\f"},
      {"a/b\\c", "a\\/b\\\\c"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
      {"x\xC3", "x\\uFFFD"},
      {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},
      {std::string("\x00\x7F", 2), "\\u0000\\u007F"},
      {"\xFF\x41", "\\uFFFDA"},
      {"\xC1\x81", "A"},  // overlong forms keep the value they decode to
      {"\xF7\xBF\xBF\xBF", "\\uFFFD"},
  };
  for (const auto& c : casos) EXPECT_EQ(escape(c.entrada), c.saida) << c.entrada;
}

TEST(EscaparString, LimitNeverSplitsAUnit) {
  EXPECT_EQ(escape(std::string(300, 'a'), 255), std::string(255, 'a'));
  // 252 letters then a 6-byte escape: it would end at 258, so it is left out.
  EXPECT_EQ(escape(std::string(252, 'a') + "\xC3\xA7" + "b", 255), std::string(252, 'a'));
  // A surrogate pair is 12 bytes, written whole or not at all.
  EXPECT_EQ(escape(std::string(250, 'a') + "\xF0\x9F\x98\x80", 255), std::string(250, 'a'));
  // Dropped quotes cost nothing.
  EXPECT_EQ(escape(std::string(10, '"') + std::string(255, 'b'), 255), std::string(255, 'b'));
}

TEST(ConverterJson, MemberOrderAndOptionalApplicationInfo) {
  rejeicao r;
  ASSERT_TRUE(r.preencher_chave("35240511222333000181550010000001231000001234"));
  r.id = "17";
  r.motivo = "Rejeição: \"duplicidade\"";
  r.versao_layout = "4.00";
  r.codigo_status = "539";
  r.data_rejeicao = "2024-05-01T10:30:00-03:00";
  EXPECT_EQ(converter_json(r).to_string(),
            "{\"id\": \"17\", \"codigo_uf\": \"35\", \"cnpj\": \"11222333000181\", \"modelo\": \"55\", "
            "\"serie\": \"001\", \"numero\": \"000000123\", \"data_rejeicao\": \"2024-05-01T10:30:00-03:00\", "
            "\"codigo_status\": \"539\", \"motivo\": \"Rejei\\u00E7\\u00E3o: duplicidade\", "
            "\"versao_layout\": \"4.00\"}");
  r.application_info = std::string();
  EXPECT_TRUE(converter_json(r).to_string().ends_with(", \"application_info\": \"\"}"));
}

TEST(PreencherChave, OnlyFortyFourCharactersSplit) {
  rejeicao r;
  r.cnpj = "antes";
  EXPECT_FALSE(r.preencher_chave(std::string(43, '1')));
  EXPECT_FALSE(r.preencher_chave(std::string(45, '1')));
  EXPECT_EQ(r.cnpj, "antes");
  EXPECT_TRUE(r.preencher_chave(std::string(44, 'z')));
  EXPECT_EQ(r.numero, "zzzzzzzzz");
}

TEST(StatusCategory, RaiseReplacesTheStackAndUnknownCodesEndTheProcess) {
  velk::core::v6::result::stack s;
  raise(s, 3);
  raise(s, 7).set_argument("chave_acesso", "x");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_STREQ(s.get_message(), "A chave de acesso informada não é válida");
  EXPECT_STREQ(s.get_category().name(), "tovra-rejeicoes-status");
  EXPECT_EXIT((void)status_category::instance().message(9), testing::ExitedWithCode(1), "");
  EXPECT_EXIT((void)status_category::instance().message(0), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace tovra::rejeicoes_app::ws::data
