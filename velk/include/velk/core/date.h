#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/core/converter.h"

namespace velk::core::v6 {

// A calendar date. The default value is empty; a constructed date may hold
// any values, valid or not: its users judge validity (is_valid).
class date {
 public:
  constexpr date() noexcept = default;
  constexpr date(std::uint8_t day, std::uint8_t month, std::uint16_t year) noexcept
      : day_(day), month_(month), year_(year), empty_(false) {}

  constexpr std::uint8_t get_day() const noexcept { return day_; }
  constexpr std::uint8_t get_month() const noexcept { return month_; }
  constexpr std::uint16_t get_year() const noexcept { return year_; }
  constexpr bool is_empty() const noexcept { return empty_; }
  // A real day of the proleptic Gregorian calendar, year 1 or later.
  bool is_valid() const noexcept;

  constexpr bool operator==(const date&) const noexcept = default;

 private:
  std::uint8_t day_ = 0;
  std::uint8_t month_ = 0;
  std::uint16_t year_ = 0;
  bool empty_ = true;
};

// A time of day with milliseconds; empty by default, unchecked like date.
class time {
 public:
  constexpr time() noexcept = default;
  constexpr time(std::uint8_t hour, std::uint8_t minute, std::uint8_t second, std::uint16_t milliseconds = 0) noexcept
      : hour_(hour), minute_(minute), second_(second), milliseconds_(milliseconds), empty_(false) {}

  constexpr std::uint8_t get_hour() const noexcept { return hour_; }
  constexpr std::uint8_t get_minute() const noexcept { return minute_; }
  constexpr std::uint8_t get_second() const noexcept { return second_; }
  constexpr std::uint16_t get_milliseconds() const noexcept { return milliseconds_; }
  constexpr bool is_empty() const noexcept { return empty_; }
  bool is_valid() const noexcept;

  constexpr bool operator==(const time&) const noexcept = default;

 private:
  std::uint8_t hour_ = 0;
  std::uint8_t minute_ = 0;
  std::uint8_t second_ = 0;
  std::uint16_t milliseconds_ = 0;
  bool empty_ = true;
};

// A date and time of day at an offset from UTC in seconds east of UTC
// (UTC-3 is -10800). Empty by default.
class datetime {
 public:
  constexpr datetime() noexcept = default;
  constexpr datetime(date d, time t, std::int32_t offset_seconds) noexcept
      : date_(d), time_(t), offset_(offset_seconds), empty_(false) {}

  // The current instant, expressed at the given offset.
  static datetime now(std::int32_t offset_seconds = 0) noexcept;
  // The instant `ms` milliseconds after 1970-01-01T00:00:00Z at the offset.
  static datetime from_milliseconds_since_epoch(std::int64_t ms, std::int32_t offset_seconds = 0) noexcept;

  constexpr const date& get_date() const noexcept { return date_; }
  constexpr const time& get_time() const noexcept { return time_; }
  constexpr std::int32_t get_offset() const noexcept { return offset_; }
  constexpr bool is_empty() const noexcept { return empty_; }
  bool is_valid() const noexcept;

  // Milliseconds since the epoch of the instant; meaningful for valid values.
  std::int64_t to_milliseconds_since_epoch() const noexcept;

  constexpr bool operator==(const datetime&) const noexcept = default;

 private:
  date date_;
  time time_;
  std::int32_t offset_ = 0;
  bool empty_ = true;
};

// Days from 1970-01-01 to the given civil date (may be negative).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) noexcept;

// Text forms: date "YYYY-MM-DD"; time "HH:MM:SS" (".mmm" appended when the
// milliseconds are not zero; reading also takes "HH:MM"); datetime
// "YYYY-MM-DDTHH:MM:SS±HH:MM" (reading also takes "Z" and fractions).
// Writing an empty or invalid value gives status 3; reading rejects texts that
// are not a valid value with status 3.
template <>
struct chars_converter<date> {
  static int make_chars(char* buffer, std::size_t& size, const date& value) noexcept;
};
template <>
struct value_converter<date> {
  static int make_value(date& value, const char* text, std::ptrdiff_t length) noexcept;
};
template <>
struct chars_converter<time> {
  static int make_chars(char* buffer, std::size_t& size, const time& value) noexcept;
};
template <>
struct value_converter<time> {
  static int make_value(time& value, const char* text, std::ptrdiff_t length) noexcept;
};
template <>
struct chars_converter<datetime> {
  static int make_chars(char* buffer, std::size_t& size, const datetime& value) noexcept;
};
template <>
struct value_converter<datetime> {
  static int make_value(datetime& value, const char* text, std::ptrdiff_t length) noexcept;
};

}  // namespace velk::core::v6
