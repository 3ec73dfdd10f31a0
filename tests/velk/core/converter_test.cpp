#include "velk/core/converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velk::core::v6 {

// A value whose text is longer than the first buffer callers try.
struct texto_longo {
  std::size_t n;
};
template <>
struct chars_converter<texto_longo> {
  static inline int calls = 0;
  static int make_chars(char* buffer, std::size_t& size, const texto_longo& v) {
    ++calls;
    if (size < v.n) {
      size = v.n;
      return converter_buffer_too_small;
    }
    for (std::size_t i = 0; i < v.n; ++i) buffer[i] = 'x';
    size = v.n;
    return converter_ok;
  }
};

namespace {

TEST(Converter, RetriesOnceWithTheSizeTheConverterAsksFor) {
  struct caso {
    std::size_t n;
    int calls;
  };
  for (caso c : {caso{10, 1}, caso{256, 1}, caso{257, 2}, caso{5000, 2}}) {
    chars_converter<texto_longo>::calls = 0;
    std::string out;
    ASSERT_TRUE(to_text(texto_longo{c.n}, out)) << c.n;
    EXPECT_EQ(out, std::string(c.n, 'x'));
    EXPECT_EQ(chars_converter<texto_longo>::calls, c.calls) << c.n;
  }
}

TEST(Converter, TooSmallBufferReportsTheNeededSizeAndWritesNothing) {
  char buf[2] = {'?', '?'};
  std::size_t size = sizeof buf;
  EXPECT_EQ(chars_converter<int>::make_chars(buf, size, 12345), converter_buffer_too_small);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buf[0], '?');
  size = 8;
  char big[8];
  EXPECT_EQ(chars_converter<int>::make_chars(big, size, -42), converter_ok);
  EXPECT_EQ(std::string(big, size), "-42");
}

TEST(Converter, IntegerTextsAreReadStrictly) {
  struct caso {
    const char* texto;
    int status;
    std::int64_t valor;
  };
  constexpr caso casos[] = {
      {"0", 0, 0},
      {"-12", 0, -12},
      {"007", 0, 7},
      {"", 3, 0},
      {"+1", 3, 0},
      {"1a", 3, 0},
      {" 1", 3, 0},
      {"9223372036854775807", 0, INT64_MAX},
      {"9223372036854775808", 3, 0},
  };
  for (const auto& c : casos) {
    std::int64_t v = 0;
    EXPECT_EQ(from_text(v, c.texto), c.status) << c.texto;
    if (c.status == 0) {
      EXPECT_EQ(v, c.valor) << c.texto;
    }
  }
  std::uint8_t u = 9;
  EXPECT_EQ(from_text(u, "256"), converter_invalid_value);
  EXPECT_EQ(from_text(u, "-1"), converter_invalid_value);
  EXPECT_EQ(u, 9);
  int i = 0;
  EXPECT_EQ(value_converter<int>::make_value(i, "1", -1), converter_invalid_parameter);
}

TEST(Converter, BoolAndStrings) {
  std::string out;
  ASSERT_TRUE(to_text(true, out));
  EXPECT_EQ(out, "true");
  ASSERT_TRUE(to_text(std::string("ação"), out));
  EXPECT_EQ(out, "ação");
  ASSERT_TRUE(to_text("literal", out));
  EXPECT_EQ(out, "literal");
  bool b = true;
  EXPECT_EQ(from_text(b, "false"), converter_ok);
  EXPECT_FALSE(b);
  EXPECT_EQ(from_text(b, "True"), converter_invalid_value);
}

}  // namespace
}  // namespace velk::core::v6
