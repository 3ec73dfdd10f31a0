#pragma once

#include <string>

namespace velk::xml::v6 {

// An attribute; `prefix` is empty for an attribute without namespace.
class attribute {
 public:
  attribute() = default;
  attribute(std::string name, std::string value, std::string prefix = {})
      : name_(std::move(name)), value_(std::move(value)), prefix_(std::move(prefix)) {}

  const std::string& get_name() const { return name_; }
  const std::string& get_value() const { return value_; }
  const std::string& get_prefix() const { return prefix_; }
  void set_value(std::string value) { value_ = std::move(value); }

  friend bool operator==(const attribute&, const attribute&) = default;

 private:
  std::string name_;
  std::string value_;
  std::string prefix_;
};

}  // namespace velk::xml::v6
