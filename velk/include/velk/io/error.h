#pragma once

#include <string>

#include "velk/core/error.h"
#include "velk/io/path.h"

namespace velk::io::v6 {

// A failed system call on a path; message "operation: path: description".
class io_error {
 public:
  io_error(std::string operation, path target, int error_number);

  const std::string& get_operation() const noexcept { return operation_; }
  const path& get_path() const noexcept { return path_; }
  int get_error_number() const noexcept { return error_number_; }
  std::string message() const;

 private:
  std::string operation_;
  path path_;
  int error_number_;
};

core::v6::error make_io_error(std::string operation, const path& target, int error_number);

}  // namespace velk::io::v6
