#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/core/result.h"

namespace velk::archive::v6 {

// How a device is opened by the writer (the writer only ever writes).
enum class open_mode : std::uint8_t { read = 1, write = 2 };

// The byte sink (or source) an archive goes through. The writer opens it,
// writes the archive's bytes in the pieces the library produces, and closes
// it when the archive is finished; failures go onto the stack given.
class io_device {
 public:
  io_device() = default;
  io_device(const io_device&) = delete;
  io_device& operator=(const io_device&) = delete;
  virtual ~io_device() = default;

  virtual bool open(open_mode mode, velk::core::v6::result::stack& stack) = 0;
  // The number of bytes read; 0 with the failure on the stack.
  virtual std::size_t read(char* buffer, std::size_t size, velk::core::v6::result::stack& stack) = 0;
  // The number of bytes taken; 0 with the failure on the stack.
  virtual std::size_t write(const char* data, std::size_t size, velk::core::v6::result::stack& stack) = 0;
  virtual void close() = 0;
};

}  // namespace velk::archive::v6
