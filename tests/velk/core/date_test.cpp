#include "velk/core/date.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::core::v6 {
namespace {

TEST(Date, EmptyIsDistinctFromEveryRealValue) {
  EXPECT_TRUE(date().is_empty());
  EXPECT_FALSE(date(0, 0, 0).is_empty());
  EXPECT_NE(date(), date(0, 0, 0));
  EXPECT_NE(datetime(), datetime(date(1, 1, 1970), time(0, 0, 0), 0));
  // Out-of-range values are held, not judged.
  date d(31, 2, 2024);
  EXPECT_EQ(d.get_day(), 31);
  EXPECT_FALSE(d.is_valid());
  EXPECT_TRUE(date(29, 2, 2024).is_valid());
  EXPECT_FALSE(date(29, 2, 2100).is_valid());
  EXPECT_FALSE(time(24, 0, 0).is_valid());
}

TEST(Date, TextForms) {
  struct caso {
    const char* texto;
    bool valido;
    const char* escrito;
  };
  constexpr caso datetimes[] = {
      {"2024-05-01T10:30:00-03:00", true, "2024-05-01T10:30:00-03:00"},
      {"2024-05-01T10:30:00Z", true, "2024-05-01T10:30:00+00:00"},
      {"2024-05-01T10:30:00.250+05:30", true, "2024-05-01T10:30:00+05:30"},
      {"2024-02-30T10:30:00-03:00", false, ""},
      {"2024-05-01T25:30:00-03:00", false, ""},
      {"2024-05-01T10:30:00", false, ""},
      {"2024-05-01", false, ""},
  };
  for (const auto& c : datetimes) {
    datetime v;
    ASSERT_EQ(from_text(v, c.texto) == converter_ok, c.valido) << c.texto;
    if (!c.valido) continue;
    std::string out;
    ASSERT_TRUE(to_text(v, out));
    EXPECT_EQ(out, c.escrito);
  }
  time t;
  ASSERT_EQ(from_text(t, "08:05"), converter_ok);
  std::string out;
  ASSERT_TRUE(to_text(t, out));
  EXPECT_EQ(out, "08:05:00");
  EXPECT_FALSE(to_text(time(), out));
  EXPECT_FALSE(to_text(date(31, 4, 2024), out));
}

TEST(Date, MillisecondsSinceEpochRoundTripAtAnyOffset) {
  datetime sp(date(1, 5, 2024), time(10, 30, 0, 250), -10800);
  std::int64_t ms = sp.to_milliseconds_since_epoch();
  EXPECT_EQ(ms, 1714570200250);
  EXPECT_EQ(datetime::from_milliseconds_since_epoch(ms, -10800), sp);
  datetime utc = datetime::from_milliseconds_since_epoch(ms, 0);
  EXPECT_EQ(utc.get_time().get_hour(), 13);
  EXPECT_EQ(datetime::from_milliseconds_since_epoch(-1, 0).get_date(), date(31, 12, 1969));
}

}  // namespace
}  // namespace velk::core::v6
