#include "velk/io/filesystem_entry.h"

#include <sys/stat.h>

#include <cerrno>

#include "velk/io/error.h"

namespace velk::io::v6 {

bool filesystem_entry::exists(const path& target) {
  struct stat info {};
  return ::lstat(target.to_string().c_str(), &info) == 0;
}

entry_type filesystem_entry::get_type() const {
  struct stat info {};
  if (::lstat(path_.to_string().c_str(), &info) != 0)
    return errno == ENOENT ? entry_type::not_found : entry_type::unknown;
  switch (info.st_mode & S_IFMT) {
    case S_IFREG:
      return entry_type::regular;
    case S_IFDIR:
      return entry_type::directory;
    case S_IFLNK:
      return entry_type::symbolic_link;
    case S_IFBLK:
      return entry_type::block_device;
    case S_IFCHR:
      return entry_type::character_device;
    case S_IFIFO:
      return entry_type::fifo;
    case S_IFSOCK:
      return entry_type::socket;
  }
  return entry_type::unknown;
}

core::v6::expected<entry_status> filesystem_entry::get_status() const {
  struct stat info {};
  if (::lstat(path_.to_string().c_str(), &info) != 0) return make_io_error("lstat", path_, errno);
  return entry_status(info.st_uid, info.st_gid, permission_set::from_mode(info.st_mode),
                      static_cast<std::uint64_t>(info.st_size));
}

}  // namespace velk::io::v6
