#include "velk/core/date.h"

#include <chrono>
#include <cstdio>
#include <string_view>

namespace velk::core::v6 {

namespace {

bool is_leap(unsigned y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(unsigned y, unsigned m) noexcept {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && is_leap(y)) return 29;
  return days[m - 1];
}

// Reads exactly n decimal digits at text[pos].
bool read_digits(std::string_view text, std::size_t pos, std::size_t n, unsigned& out) noexcept {
  if (pos + n > text.size()) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  out = v;
  return true;
}

bool parse_date(std::string_view t, date& out) noexcept {
  unsigned y, m, d;
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  if (!read_digits(t, 0, 4, y) || !read_digits(t, 5, 2, m) || !read_digits(t, 8, 2, d)) return false;
  date v(static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y));
  if (!v.is_valid()) return false;
  out = v;
  return true;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.f" (1 to 3 fraction digits).
bool parse_time(std::string_view t, time& out) noexcept {
  unsigned h, mi, s = 0, ms = 0;
  if (t.size() < 5 || t[2] != ':' || !read_digits(t, 0, 2, h) || !read_digits(t, 3, 2, mi)) return false;
  if (t.size() > 5) {
    if (t.size() < 8 || t[5] != ':' || !read_digits(t, 6, 2, s)) return false;
    if (t.size() > 8) {
      std::size_t n = t.size() - 9;
      if (t[8] != '.' || n < 1 || n > 3 || !read_digits(t, 9, n, ms)) return false;
      for (std::size_t i = n; i < 3; ++i) ms *= 10;
    }
  }
  time v(static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(mi), static_cast<std::uint8_t>(s),
         static_cast<std::uint16_t>(ms));
  if (!v.is_valid()) return false;
  out = v;
  return true;
}

}  // namespace

bool date::is_valid() const noexcept {
  if (empty_ || year_ < 1 || month_ < 1 || month_ > 12 || day_ < 1) return false;
  return day_ <= days_in_month(year_, month_);
}

bool time::is_valid() const noexcept {
  return !empty_ && hour_ < 24 && minute_ < 60 && second_ < 60 && milliseconds_ < 1000;
}

bool datetime::is_valid() const noexcept {
  return !empty_ && date_.is_valid() && time_.is_valid() && offset_ > -86400 && offset_ < 86400;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t datetime::to_milliseconds_since_epoch() const noexcept {
  std::int64_t days = days_from_civil(date_.get_year(), date_.get_month(), date_.get_day());
  std::int64_t seconds = days * 86400 + time_.get_hour() * 3600 + time_.get_minute() * 60 + time_.get_second();
  seconds -= offset_;
  return seconds * 1000 + time_.get_milliseconds();
}

datetime datetime::from_milliseconds_since_epoch(std::int64_t ms, std::int32_t offset) noexcept {
  std::int64_t local_ms = ms + static_cast<std::int64_t>(offset) * 1000;
  std::int64_t days = local_ms >= 0 ? local_ms / 86400000 : -((-local_ms + 86399999) / 86400000);
  std::int64_t rest = local_ms - days * 86400000;
  // civil_from_days
  std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  date dd(static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y));
  time tt(static_cast<std::uint8_t>(rest / 3600000), static_cast<std::uint8_t>(rest / 60000 % 60),
          static_cast<std::uint8_t>(rest / 1000 % 60), static_cast<std::uint16_t>(rest % 1000));
  return datetime(dd, tt, offset);
}

datetime datetime::now(std::int32_t offset) noexcept {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return from_milliseconds_since_epoch(ms, offset);
}

int chars_converter<date>::make_chars(char* buffer, std::size_t& size, const date& v) noexcept {
  if (!v.is_valid() || v.get_year() > 9999) return converter_invalid_value;
  char tmp[16];
  int n = std::snprintf(tmp, sizeof tmp, "%04u-%02u-%02u", unsigned{v.get_year()}, unsigned{v.get_month()},
                        unsigned{v.get_day()});
  return copy_chars(buffer, size, std::string_view(tmp, static_cast<std::size_t>(n)));
}

int value_converter<date>::make_value(date& value, const char* text, std::ptrdiff_t length) noexcept {
  if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
  return parse_date(std::string_view(text ? text : "", static_cast<std::size_t>(length)), value)
             ? converter_ok
             : converter_invalid_value;
}

int chars_converter<time>::make_chars(char* buffer, std::size_t& size, const time& v) noexcept {
  if (!v.is_valid()) return converter_invalid_value;
  char tmp[16];
  int n = v.get_milliseconds() != 0
              ? std::snprintf(tmp, sizeof tmp, "%02u:%02u:%02u.%03u", unsigned{v.get_hour()}, unsigned{v.get_minute()},
                              unsigned{v.get_second()}, unsigned{v.get_milliseconds()})
              : std::snprintf(tmp, sizeof tmp, "%02u:%02u:%02u", unsigned{v.get_hour()}, unsigned{v.get_minute()},
                              unsigned{v.get_second()});
  return copy_chars(buffer, size, std::string_view(tmp, static_cast<std::size_t>(n)));
}

int value_converter<time>::make_value(time& value, const char* text, std::ptrdiff_t length) noexcept {
  if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
  return parse_time(std::string_view(text ? text : "", static_cast<std::size_t>(length)), value)
             ? converter_ok
             : converter_invalid_value;
}

int chars_converter<datetime>::make_chars(char* buffer, std::size_t& size, const datetime& v) noexcept {
  if (!v.is_valid() || v.get_offset() % 60 != 0 || v.get_date().get_year() > 9999) return converter_invalid_value;
  const date& d = v.get_date();
  const time& t = v.get_time();
  int off = v.get_offset();
  char sign = off < 0 ? '-' : '+';
  unsigned a = static_cast<unsigned>(off < 0 ? -off : off);
  char tmp[40];
  int n = std::snprintf(tmp, sizeof tmp, "%04u-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", unsigned{d.get_year()},
                        unsigned{d.get_month()}, unsigned{d.get_day()}, unsigned{t.get_hour()},
                        unsigned{t.get_minute()}, unsigned{t.get_second()}, sign, a / 3600, a / 60 % 60);
  return copy_chars(buffer, size, std::string_view(tmp, static_cast<std::size_t>(n)));
}

int value_converter<datetime>::make_value(datetime& value, const char* text, std::ptrdiff_t length) noexcept {
  if (length < 0 || (text == nullptr && length > 0)) return converter_invalid_parameter;
  std::string_view t(text ? text : "", static_cast<std::size_t>(length));
  if (t.size() < 11 || (t[10] != 'T' && t[10] != ' ')) return converter_invalid_value;
  date d;
  if (!parse_date(t.substr(0, 10), d)) return converter_invalid_value;
  std::string_view rest = t.substr(11);
  std::int32_t offset = 0;
  std::size_t zone = rest.find_first_of("Z+-");
  if (zone == std::string_view::npos) return converter_invalid_value;
  std::string_view z = rest.substr(zone);
  if (z == "Z") {
    offset = 0;
  } else {
    unsigned oh, om;
    if (z.size() != 6 || z[3] != ':' || !read_digits(z, 1, 2, oh) || !read_digits(z, 4, 2, om) || oh > 23 || om > 59)
      return converter_invalid_value;
    offset = static_cast<std::int32_t>(oh * 3600 + om * 60) * (z[0] == '-' ? -1 : 1);
  }
  time tm;
  if (!parse_time(rest.substr(0, zone), tm)) return converter_invalid_value;
  value = datetime(d, tm, offset);
  return converter_ok;
}

}  // namespace velk::core::v6
