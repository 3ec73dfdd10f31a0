#pragma once

#include <sys/types.h>

#include <cstdint>

#include "velk/core/expected.h"
#include "velk/io/path.h"
#include "velk/io/permission.h"

namespace velk::io::v6 {

enum class entry_type : std::uint8_t {
  unknown = 0,
  regular = 1,
  directory = 2,
  symbolic_link = 3,
  block_device = 4,
  character_device = 5,
  fifo = 6,
  socket = 7,
  not_found = 8,
};

class entry_status {
 public:
  entry_status(uid_t owner_user, gid_t owner_group, permission_set permissions, std::uint64_t size)
      : owner_user_(owner_user), owner_group_(owner_group), permissions_(permissions), size_(size) {}

  uid_t get_owner_user() const noexcept { return owner_user_; }
  gid_t get_owner_group() const noexcept { return owner_group_; }
  permission_set get_permissions() const noexcept { return permissions_; }
  std::uint64_t get_size() const noexcept { return size_; }

 private:
  uid_t owner_user_;
  gid_t owner_group_;
  permission_set permissions_;
  std::uint64_t size_;
};

// A name in the file system, looked at without following a final symbolic
// link (a link is reported as a link, not as what it points to).
class filesystem_entry {
 public:
  explicit filesystem_entry(path target) : path_(std::move(target)) {}

  static bool exists(const path& target);
  bool exists() const { return exists(path_); }

  entry_type get_type() const;
  core::v6::expected<entry_status> get_status() const;

  const path& get_path() const noexcept { return path_; }

 private:
  path path_;
};

}  // namespace velk::io::v6
