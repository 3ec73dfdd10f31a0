#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velk::json::v6 {

// The type codes are stable: configuration readers report them.
enum class type : std::uint8_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

class value;
struct member;

class boolean {
 public:
  boolean() = default;
  explicit boolean(bool b) : value_(b) {}
  bool get_bool() const noexcept { return value_; }
  void set_bool(bool b) noexcept { value_ = b; }

 private:
  bool value_ = false;
};

// A number keeps the text it was read from, so integers of any size are
// range-checked exactly instead of going through a double.
class number {
 public:
  number() = default;
  explicit number(std::int64_t i) { set_integer(i); }

  void set_integer(std::int64_t i);
  void set_unsigned(std::uint64_t u);
  void set_double(double d);
  // Accepts JSON number grammar only; false leaves the number unchanged.
  bool set_text(std::string_view text);

  const std::string& get_text() const noexcept { return text_; }
  // True when written without fraction or exponent.
  bool is_integer() const noexcept;
  // Empty when not an integer or outside the int64 range.
  std::optional<std::int64_t> get_integer() const;
  // Empty when not an integer or outside the uint64 range.
  std::optional<std::uint64_t> get_unsigned() const;
  double get_double() const;

 private:
  std::string text_ = "0";
};

class string {
 public:
  string() = default;
  explicit string(std::string s) : text_(std::move(s)) {}
  const std::string& get_text() const noexcept { return text_; }
  void set_text(std::string s) { text_ = std::move(s); }

 private:
  std::string text_;
};

class array {
 public:
  array();
  array(const array&);
  array(array&&) noexcept;
  array& operator=(const array&);
  array& operator=(array&&) noexcept;
  ~array();

  std::size_t size() const noexcept;
  bool empty() const noexcept;
  // Precondition: index < size().
  const value& get(std::size_t index) const;
  void push_back(value v);

  std::vector<value>::const_iterator begin() const noexcept;
  std::vector<value>::const_iterator end() const noexcept;

 private:
  std::vector<value> items_;
};

// Members stay in document order and a repeated name is kept as read, so
// readers can tell a duplicate apart.
class object {
 public:
  object();
  object(const object&);
  object(object&&) noexcept;
  object& operator=(const object&);
  object& operator=(object&&) noexcept;
  ~object();

  std::size_t size() const noexcept;
  bool empty() const noexcept;
  // The first member of that name, or nullptr.
  const value* find(std::string_view name) const noexcept;
  bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
  std::size_t count(std::string_view name) const noexcept;
  // Replaces the first member of that name, or appends one.
  void set_value(std::string_view name, value v);
  // Appends even when the name exists (what a parser does).
  void append(std::string name, value v);

  std::vector<member>::const_iterator begin() const noexcept;
  std::vector<member>::const_iterator end() const noexcept;

 private:
  std::vector<member> members_;
};

class value {
 public:
  value() = default;
  value(boolean b) : data_(b) {}
  value(number n) : data_(std::move(n)) {}
  value(string s) : data_(std::move(s)) {}
  value(array a) : data_(std::move(a)) {}
  value(object o) : data_(std::move(o)) {}

  type get_type() const noexcept { return static_cast<type>(data_.index()); }
  bool is_null() const noexcept { return get_type() == type::null; }

  const boolean* get_boolean() const noexcept { return std::get_if<boolean>(&data_); }
  const number* get_number() const noexcept { return std::get_if<number>(&data_); }
  const string* get_string() const noexcept { return std::get_if<string>(&data_); }
  const array* get_array() const noexcept { return std::get_if<array>(&data_); }
  const object* get_object() const noexcept { return std::get_if<object>(&data_); }

 private:
  std::variant<std::monostate, boolean, number, string, array, object> data_;
};

struct member {
  std::string name;
  value data;
};

// Defined once value is complete: clang instantiates the vector's size
// arithmetic at the point of use.
inline std::size_t array::size() const noexcept { return items_.size(); }
inline bool array::empty() const noexcept { return items_.empty(); }
inline std::size_t object::size() const noexcept { return members_.size(); }
inline bool object::empty() const noexcept { return members_.empty(); }
inline const value& array::get(std::size_t index) const { return items_[index]; }
inline std::vector<value>::const_iterator array::begin() const noexcept { return items_.begin(); }
inline std::vector<value>::const_iterator array::end() const noexcept { return items_.end(); }
inline std::vector<member>::const_iterator object::begin() const noexcept { return members_.begin(); }
inline std::vector<member>::const_iterator object::end() const noexcept { return members_.end(); }

}  // namespace velk::json::v6
