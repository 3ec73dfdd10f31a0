#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/io/path.h"
#include "velk/io/permission.h"

namespace velk::io::v6 {

// How a file is opened; the raw value of a set is the sum of its bits, so the
// raw value 8 is read and 21 is write with create and truncate.
enum class open_flag : std::uint32_t {
  create = 1u << 0,
  append = 1u << 1,
  truncate = 1u << 2,
  read = 1u << 3,
  write = 1u << 4,
  exclusive = 1u << 5,
};

class open_mode {
 public:
  constexpr open_mode() = default;
  constexpr explicit open_mode(std::uint32_t raw) : raw_(raw) {}
  constexpr bool test(open_flag bit) const noexcept { return (raw_ & static_cast<std::uint32_t>(bit)) != 0; }
  constexpr std::uint32_t get_value() const noexcept { return raw_; }
  friend constexpr bool operator==(open_mode, open_mode) = default;

 private:
  std::uint32_t raw_ = 0;
};

inline constexpr open_mode read_mode{8};
inline constexpr open_mode write_mode{21};

// An open file. The last component of the path is never followed when it is
// a symbolic link. Closed by close() or, silently, by the destructor.
class file {
 public:
  static core::v6::expected<file> open(const path& target, open_mode mode,
                                       permission_set permissions = owner_read_write);

  file(file&& other) noexcept;
  file& operator=(file&& other) noexcept;
  file(const file&) = delete;
  file& operator=(const file&) = delete;
  ~file();

  core::v6::expected<std::uint64_t> get_size() const;

  // From the current position to the end of the file.
  core::v6::expected<core::v6::byte_array> read();
  // Up to `size` bytes from the current position; 0 at the end.
  core::v6::expected<std::size_t> read(void* buffer, std::size_t size);

  // Writes every byte (continuing after short writes).
  core::v6::expected<void> write(std::string_view bytes);
  core::v6::expected<void> write(const core::v6::byte_array& bytes);

  core::v6::expected<void> close();

  bool is_open() const noexcept { return descriptor_ >= 0; }
  const path& get_path() const noexcept { return path_; }

 private:
  file(int descriptor, path target) : descriptor_(descriptor), path_(std::move(target)) {}

  int descriptor_ = -1;
  path path_;
};

}  // namespace velk::io::v6
