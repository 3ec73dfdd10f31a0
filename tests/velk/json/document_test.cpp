#include "velk/json/document.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "velk/json/result.h"

namespace json = velk::json::v6;
namespace result = velk::core::v6::result;

namespace {

json::value carregar(std::string_view texto) {
  json::document d;
  result::stack rs;
  EXPECT_TRUE(d.load(texto, rs)) << texto;
  EXPECT_FALSE(rs.failed());
  return d.get_value();
}

TEST(json_document, strict_loading_refuses_what_rfc_8259_refuses) {
  struct caso {
    std::string texto;
    int codigo;
  };
  const caso casos[] = {
      {"", json::json_result_category::document_empty},
      {"   ", json::json_result_category::document_empty},
      {"{} {}", json::json_result_category::root_not_singular},
      {"{\"a\": 1,}", json::json_result_category::object_miss_name},
      {"[1, 2,]", json::json_result_category::value_invalid},
      {"{\"a\": 1 // x\n}", json::json_result_category::object_miss_comma_or_curly_bracket},
      {"{'a': 1}", json::json_result_category::object_miss_name},
      {"[01]", json::json_result_category::array_miss_comma_or_square_bracket},
      {"[NaN]", json::json_result_category::value_invalid},
      {"[\"\xC3\x28\"]", json::json_result_category::string_invalid_encoding},
      {"[\"abc]", json::json_result_category::string_miss_quotation_mark},
      {std::string(json::document::max_depth + 1, '['), json::json_result_category::nesting_too_deep},
  };
  for (const auto& c : casos) {
    json::document d{json::value{json::boolean{true}}};
    result::stack rs;
    EXPECT_FALSE(d.load(c.texto, rs)) << c.texto;
    ASSERT_TRUE(rs.failed()) << c.texto;
    EXPECT_EQ(rs.get_category(), json::json_result_category::instance());
    EXPECT_EQ(rs.get_value(), c.codigo) << c.texto;
    EXPECT_STRNE(rs.get_message(), "");
    ASSERT_EQ(rs.get_argument_range().size(), 1u);
    EXPECT_EQ(rs.get_argument_range()[0].get_name(), "offset");
    // A failed load keeps the previous value.
    EXPECT_EQ(d.get_value().get_type(), json::type::boolean);
  }
}

TEST(json_document, nesting_up_to_the_limit_loads) {
  const std::size_t n = json::document::max_depth;
  carregar(std::string(n, '[') + std::string(n, ']'));
}

TEST(json_document, types_and_members_in_file_order_with_repeats_kept) {
  const json::value v = carregar(R"({"b": true, "a": null, "b": [1, "x", {}], "c": "t\u00e9\n"})");
  ASSERT_EQ(v.get_type(), json::type::object);
  const json::object& o = *v.get_object();
  ASSERT_EQ(o.size(), 4u);
  std::vector<std::string> nomes;
  for (const auto& m : o) nomes.push_back(m.name);
  EXPECT_EQ(nomes, (std::vector<std::string>{"b", "a", "b", "c"}));
  EXPECT_EQ(o.count("b"), 2u);
  EXPECT_EQ(o.find("b")->get_type(), json::type::boolean);
  EXPECT_EQ(o.find("a")->get_type(), json::type::null);
  EXPECT_EQ(o.find("c")->get_string()->get_text(), "t\xC3\xA9\n");
  EXPECT_EQ(o.find("z"), nullptr);
  const json::array& a = *o.begin()[2].data.get_array();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.get(0).get_type(), json::type::number);
  EXPECT_EQ(a.get(1).get_type(), json::type::string);
  EXPECT_EQ(a.get(2).get_type(), json::type::object);
}

TEST(json_document, numbers_are_range_checked_exactly) {
  struct caso {
    const char* texto;
    std::optional<std::int64_t> inteiro;
    std::optional<std::uint64_t> sem_sinal;
  };
  const caso casos[] = {
      {"0", 0, 0u},
      {"-0", 0, 0u},
      {"-1", -1, std::nullopt},
      {"4294967296", 4294967296, 4294967296u},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 9223372036854775807u},
      {"9223372036854775808", std::nullopt, 9223372036854775808u},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt},
      {"-9223372036854775809", std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"1e2", std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    const json::value v = carregar(std::string("[") + c.texto + "]");
    const json::number& n = *v.get_array()->get(0).get_number();
    EXPECT_EQ(n.get_text(), c.texto);
    EXPECT_EQ(n.get_integer(), c.inteiro) << c.texto;
    EXPECT_EQ(n.get_unsigned(), c.sem_sinal) << c.texto;
  }
  EXPECT_DOUBLE_EQ(carregar("[2.5e-1]").get_array()->get(0).get_number()->get_double(), 0.25);
}

TEST(json_document, save_writes_what_load_reads) {
  json::object raiz;
  raiz.set_value("version", json::value{json::number{1}});
  raiz.set_value("kind", json::value{json::string{"a\"b\\c\n\x01"}});
  json::array lista;
  lista.push_back(json::value{json::boolean{false}});
  lista.push_back(json::value{});
  json::number grande;
  ASSERT_TRUE(grande.set_text("18446744073709551615"));
  lista.push_back(json::value{grande});
  raiz.set_value("lista", json::value{lista});
  raiz.set_value("version", json::value{json::number{2}});  // replaces, keeps the place
  const json::document d{json::value{raiz}};

  result::stack rs;
  EXPECT_EQ(d.save_text(json::document::format::compact, rs),
            R"({"version":2,"kind":"a\"b\\c\n\u0001","lista":[false,null,18446744073709551615]})");
  const std::string indentado = d.save_text(json::document::format::indented, rs);
  EXPECT_FALSE(rs.failed());
  EXPECT_EQ(indentado.substr(0, 19), "{\n    \"version\": 2,");
  EXPECT_EQ(indentado.back(), '\n');

  json::document lido;
  ASSERT_TRUE(lido.load(d.save(json::document::format::indented, rs), rs));
  const json::object& o = *lido.get_value().get_object();
  EXPECT_EQ(o.find("kind")->get_string()->get_text(), "a\"b\\c\n\x01");
  EXPECT_EQ(o.find("lista")->get_array()->get(2).get_number()->get_unsigned(),
            std::numeric_limits<std::uint64_t>::max());
}

TEST(json_number, set_text_takes_only_json_numbers) {
  json::number n;
  for (const char* ruim : {"", "-", "01", "1.", ".5", "1e", "+1", "0x10", "1 ", "NaN"}) {
    EXPECT_FALSE(n.set_text(ruim)) << ruim;
    EXPECT_EQ(n.get_text(), "0");
  }
  for (const char* bom : {"0", "-0.5", "12e+3", "1E-2"}) EXPECT_TRUE(n.set_text(bom)) << bom;
}

}  // namespace
