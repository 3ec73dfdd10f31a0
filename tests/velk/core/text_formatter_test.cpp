#include "velk/core/text_formatter.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::core::v6 {

struct sem_texto {};
template <>
struct chars_converter<sem_texto> {
  static int make_chars(char*, std::size_t&, const sem_texto&) { return converter_invalid_value; }
};

namespace {

TEST(TextFormatter, ReplacesPlaceholdersByTheirArguments) {
  EXPECT_EQ(text_formatter::format("UF {0} da empresa {1} está inválida", std::string("XX"), 123),
            "UF XX da empresa 123 está inválida");
  EXPECT_EQ(text_formatter::format("{1}{0}{1}", "a", "b"), "bab");
  EXPECT_EQ(text_formatter::format("sem marcadores"), "sem marcadores");
  EXPECT_EQ(text_formatter::format("{{0}} {0}", 5), "{0} 5");
}

TEST(TextFormatter, BadPlaceholdersAreMarkedInPlace) {
  struct caso {
    const char* padrao;
    const char* esperado;
  };
  constexpr caso casos[] = {
      {"x {1} y", "x <1: Invalid value> y"},
      {"x {0:8} y", "x <0: Invalid param> y"},
      {"x {a} y", "x <a: Parameter parser error> y"},
      {"x {0", "x <0: Parameter parser error>"},
  };
  for (const auto& c : casos) EXPECT_EQ(text_formatter::format(c.padrao, 1), c.esperado) << c.padrao;
  EXPECT_EQ(text_formatter::format("[{0}] [{1}]", sem_texto{}, 2), "[<0: Invalid value>] [2]");
}

}  // namespace
}  // namespace velk::core::v6
