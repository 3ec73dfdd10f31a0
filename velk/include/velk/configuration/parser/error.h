#pragma once

#include <cstdint>
#include <string>

#include "velk/core/error.h"

namespace velk::configuration::v5::parser::error {

// A member that a configuration object lacks, named by its member path.
class field_not_found {
 public:
  explicit field_not_found(std::string path) : path_(std::move(path)) {}

  const std::string& get_path() const noexcept { return path_; }
  std::string message() const;

 private:
  std::string path_;
};

// A member or element whose value cannot be taken, named by its member path.
class invalid_value {
 public:
  enum code : std::int32_t {
    wrong_type = 0,  // the JSON type is not the one expected
    repeated = 1,    // the element repeats in a list of unique elements
    bad_text = 2,    // a text that does not convert into the value
    bad_number = 3,  // a number outside the range or not one allowed
  };

  invalid_value(std::string path, std::int32_t code) : path_(std::move(path)), code_(code) {}

  const std::string& get_path() const noexcept { return path_; }
  std::int32_t get_code() const noexcept { return code_; }
  std::string message() const;

 private:
  std::string path_;
  std::int32_t code_;
};

inline velk::core::v6::error make_field_not_found(std::string path) {
  return velk::core::v6::make_error(field_not_found(std::move(path)));
}

inline velk::core::v6::error make_invalid_value(std::string path, std::int32_t code) {
  return velk::core::v6::make_error(invalid_value(std::move(path), code));
}

}  // namespace velk::configuration::v5::parser::error
