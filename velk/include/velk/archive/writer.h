#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "velk/archive/io_device.h"
#include "velk/core/date.h"
#include "velk/core/flags.h"
#include "velk/core/result.h"

namespace velk::archive::v6 {

enum class format : std::uint8_t { cpio = 0, gnutar = 1, seven_zip = 2, zip = 3 };
enum class filter : std::uint8_t { none = 0, bzip2 = 1, gzip = 2, xz = 3, zstd = 4 };
enum class entry_type : std::uint8_t { regular = 0, directory = 1 };
// The permission bits of an entry, with their POSIX values.
enum class entry_permission : std::uint16_t {
  owner_read = 0400,
  owner_write = 0200,
  owner_execute = 0100,
  group_read = 040,
  group_write = 020,
  group_execute = 010,
  others_read = 04,
  others_write = 02,
  others_execute = 01,
};
using entry_permissions = velk::core::v6::flags<entry_permission>;

// The header of one archive member.
class entry {
 public:
  void set_name(std::string name) { name_ = std::move(name); }
  void set_size(std::uint64_t size) { size_ = size; }
  void set_type(entry_type type) { type_ = type; }
  void set_permissions(entry_permissions permissions) { permissions_ = permissions; }
  void set_modification_time(const velk::core::v6::datetime& when) { modification_time_ = when; }

  const std::string& get_name() const { return name_; }
  std::uint64_t get_size() const { return size_; }
  entry_type get_type() const { return type_; }
  entry_permissions get_permissions() const { return permissions_; }
  const velk::core::v6::datetime& get_modification_time() const { return modification_time_; }

 private:
  std::string name_;
  std::uint64_t size_ = 0;
  entry_type type_ = entry_type::regular;
  entry_permissions permissions_ = entry_permissions::from_value(0600);
  velk::core::v6::datetime modification_time_;
};

class writer;

// Writes the data of the entry just added; valid until the next entry is
// added or the writer is finished.
class entry_writer {
 public:
  entry_writer() = default;

  // The number of bytes taken. Data beyond the entry's size is refused
  // (code 5), never taken as 0 bytes without a failure.
  std::size_t write_data(const char* data, std::size_t size, velk::core::v6::result::stack& stack);
  bool finish(velk::core::v6::result::stack& stack);
  bool is_valid() const { return owner_ != nullptr; }

 private:
  friend class writer;
  explicit entry_writer(writer* owner, std::uint64_t generation) : owner_(owner), generation_(generation) {}

  writer* owner_ = nullptr;
  std::uint64_t generation_ = 0;
};

// An archive written entry by entry through a device: set the format (and
// at most one filter), open, add the entries, finish. Built on libarchive.
class writer {
 public:
  explicit writer(io_device& device);
  writer(const writer&) = delete;
  writer& operator=(const writer&) = delete;
  ~writer();

  bool set_format(format f, velk::core::v6::result::stack& stack);
  bool add_filter(filter f, velk::core::v6::result::stack& stack);
  bool open(velk::core::v6::result::stack& stack);
  // An invalid entry writer, with the failure on the stack, when refused.
  entry_writer add_entry(const entry& e, velk::core::v6::result::stack& stack);
  // Writes the archive's trailer and closes the device.
  bool finish(velk::core::v6::result::stack& stack);

 private:
  friend class entry_writer;
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace velk::archive::v6
