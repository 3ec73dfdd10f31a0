#include "velk/json/value.h"

#include <charconv>
#include <cmath>

namespace velk::json::v6 {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view t) {
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && t[i] == '-') ++i;
  if (i >= n) return false;
  if (t[i] == '0') {
    ++i;
  } else if (is_digit(t[i])) {
    while (i < n && is_digit(t[i])) ++i;
  } else {
    return false;
  }
  if (i < n && t[i] == '.') {
    ++i;
    if (i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) ++i;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= n || !is_digit(t[i])) return false;
    while (i < n && is_digit(t[i])) ++i;
  }
  return i == n;
}

}  // namespace

void number::set_integer(std::int64_t i) { text_ = std::to_string(i); }

void number::set_unsigned(std::uint64_t u) { text_ = std::to_string(u); }

void number::set_double(double d) {
  if (!std::isfinite(d)) d = 0;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  text_.assign(buffer, ec == std::errc{} ? end : buffer);
  if (text_.empty()) text_ = "0";
}

bool number::set_text(std::string_view text) {
  if (!is_json_number(text)) return false;
  text_.assign(text);
  return true;
}

bool number::is_integer() const noexcept { return text_.find_first_of(".eE") == std::string::npos; }

std::optional<std::int64_t> number::get_integer() const {
  if (!is_integer()) return std::nullopt;
  std::int64_t v = 0;
  const char* first = text_.data();
  const char* last = first + text_.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc{} || ptr != last) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> number::get_unsigned() const {
  if (!is_integer()) return std::nullopt;
  if (text_ == "-0") return 0;
  std::uint64_t v = 0;
  const char* first = text_.data();
  const char* last = first + text_.size();
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc{} || ptr != last) return std::nullopt;
  return v;
}

double number::get_double() const {
  double v = 0;
  std::from_chars(text_.data(), text_.data() + text_.size(), v);
  return v;
}

array::array() = default;
array::array(const array&) = default;
array::array(array&&) noexcept = default;
array& array::operator=(const array&) = default;
array& array::operator=(array&&) noexcept = default;
array::~array() = default;

void array::push_back(value v) { items_.push_back(std::move(v)); }

object::object() = default;
object::object(const object&) = default;
object::object(object&&) noexcept = default;
object& object::operator=(const object&) = default;
object& object::operator=(object&&) noexcept = default;
object::~object() = default;

const value* object::find(std::string_view name) const noexcept {
  for (const auto& m : members_)
    if (m.name == name) return &m.data;
  return nullptr;
}

std::size_t object::count(std::string_view name) const noexcept {
  std::size_t n = 0;
  for (const auto& m : members_)
    if (m.name == name) ++n;
  return n;
}

void object::set_value(std::string_view name, value v) {
  for (auto& m : members_) {
    if (m.name == name) {
      m.data = std::move(v);
      return;
    }
  }
  members_.push_back(member{std::string(name), std::move(v)});
}

void object::append(std::string name, value v) { members_.push_back(member{std::move(name), std::move(v)}); }

}  // namespace velk::json::v6
