#include "velk/core/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velk::core::v6 {
namespace {

TEST(Decimal, TextIsNumberTimesTenToTheMinusFactor) {
  struct caso {
    std::int64_t numero;
    std::uint16_t fator;
    const char* texto;
  };
  constexpr caso casos[] = {
      {1250, 2, "12.50"},
      {-1250, 2, "-12.50"},
      {7, 0, "7"},
      {5, 3, "0.005"},
      {-5, 1, "-0.5"},
      {0, 2, "0.00"},
      {INT64_MIN, 0, "-9223372036854775808"},
  };
  for (const auto& c : casos) {
    std::string out;
    ASSERT_TRUE(to_text(decimal(c.numero, c.fator), out));
    EXPECT_EQ(out, c.texto);
    decimal back;
    ASSERT_EQ(from_text(back, c.texto), converter_ok) << c.texto;
    EXPECT_EQ(back, decimal(c.numero, c.fator)) << c.texto;
  }
  for (const char* ruim : {"", "-", ".5", "1.", "1.2.3", "1e3", "9223372036854775808", "+1"}) {
    decimal d(1, 1);
    EXPECT_EQ(from_text(d, ruim), converter_invalid_value) << ruim;
    EXPECT_EQ(d, decimal(1, 1));
  }
}

TEST(Decimal, RescaleKeepsTheValueOrRefuses) {
  decimal d(125, 1);
  ASSERT_TRUE(d.rescale(3));
  EXPECT_EQ(d, decimal(12500, 3));
  decimal e(125, 2);
  EXPECT_FALSE(e.rescale(1));
  EXPECT_EQ(e, decimal(125, 2));
  decimal big(INT64_MAX, 0);
  EXPECT_FALSE(big.rescale(1));
}

}  // namespace
}  // namespace velk::core::v6
