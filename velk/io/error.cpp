#include "velk/io/error.h"

#include <cstring>

namespace velk::io::v6 {

io_error::io_error(std::string operation, path target, int error_number)
    : operation_(std::move(operation)), path_(std::move(target)), error_number_(error_number) {}

std::string io_error::message() const {
  char text[256];
  const char* description = ::strerror_r(error_number_, text, sizeof text);
  std::string out = operation_;
  out += ": ";
  out += path_.to_string();
  out += ": ";
  out += description;
  return out;
}

core::v6::error make_io_error(std::string operation, const path& target, int error_number) {
  return core::v6::make_error(io_error(std::move(operation), target, error_number));
}

}  // namespace velk::io::v6
