#include "velk/io/private_file.h"

#include <fcntl.h>
#include <libgen.h>

#include <cerrno>
#include <cstring>

namespace velk::io::v6 {

namespace {

// O_NONBLOCK keeps a FIFO that replaced the file after the type check from
// stalling the open; O_NOCTTY keeps a terminal from becoming ours.
constexpr int base_flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

core::v6::error fault(private_file_fault kind, const char* operation, const path& target, int error_number = 0,
                      uid_t owner = 0) {
  return core::v6::make_error(private_file_error(kind, operation, target, error_number, owner));
}

core::v6::error system_error(const char* operation, const path& target) {
  return fault(private_file_fault::system, operation, target, errno);
}

// Type, owner and mode, in that order; the set-id and sticky bits count.
std::optional<core::v6::error> check(const struct stat& info, const path& target, const private_file_rules& rules) {
  if (S_ISLNK(info.st_mode)) return fault(private_file_fault::link, "open", target, ELOOP);
  if (!S_ISREG(info.st_mode)) return fault(private_file_fault::not_regular, "open", target);
  if (info.st_uid != rules.owner) return fault(private_file_fault::wrong_owner, "open", target, 0, info.st_uid);
  if (rules.exact_mode && (info.st_mode & 07777) != rules.mode)
    return fault(private_file_fault::wrong_mode, "open", target);
  return std::nullopt;
}

int open_retrying(const char* target, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(target, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

core::v6::error open_failure(const path& target) {
  if (errno == ELOOP) return fault(private_file_fault::link, "open", target, ELOOP);
  return system_error("open", target);
}

// The directory that holds the path, for the sync after a rename.
std::string directory_of(const std::string& target) {
  std::string copy = target;
  return ::dirname(copy.data());
}

}  // namespace

descriptor& descriptor::operator=(descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

descriptor::~descriptor() { close(); }

int descriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int descriptor::close() noexcept {
  if (fd_ < 0) return 0;
  return ::close(release());
}

bool write_all(int fd, const void* data, std::size_t size) noexcept {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string private_file_error::message() const {
  std::string what;
  switch (fault_) {
    case private_file_fault::system: {
      char text[256];
      return operation_ + ": " + path_.to_string() + ": " + ::strerror_r(error_number_, text, sizeof text);
    }
    case private_file_fault::not_found:
      what = "not found";
      break;
    case private_file_fault::link:
      what = "is a symbolic link";
      break;
    case private_file_fault::not_regular:
      what = "is not a regular file";
      break;
    case private_file_fault::wrong_owner:
      what = "belongs to another user (uid " + std::to_string(owner_) + ")";
      break;
    case private_file_fault::wrong_mode:
      what = "has a mode other than the prescribed one";
      break;
    case private_file_fault::too_large:
      what = "is too large";
      break;
  }
  return path_.to_string() + ": " + what;
}

core::v6::expected<core::v6::byte_array> read_private_file(const path& target, const private_file_rules& rules,
                                                           std::uint64_t max_size) {
  const char* name = target.to_string().c_str();
  struct stat entry {};
  if (::lstat(name, &entry) != 0) return fault(private_file_fault::not_found, "lstat", target, errno);
  if (auto refused = check(entry, target, rules)) return *refused;

  descriptor fd{open_retrying(name, O_RDONLY | base_flags, 0)};
  if (!fd.is_open()) {
    if (errno == ENOENT) return fault(private_file_fault::not_found, "open", target, ENOENT);
    return open_failure(target);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_error("fstat", target);
  if (auto refused = check(info, target, rules)) return *refused;
  if (static_cast<std::uint64_t>(info.st_size) > max_size) return fault(private_file_fault::too_large, "read", target);

  // At most one byte past the limit is read, so a file that grew is refused too.
  core::v6::byte_array bytes(static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size) + 1));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error("read", target);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done > max_size) return fault(private_file_fault::too_large, "read", target);
  bytes.resize(done);
  if (fd.close() != 0) return system_error("close", target);
  return bytes;
}

core::v6::expected<descriptor> open_private_file_for_writing(const path& target, const private_file_rules& rules,
                                                             private_write how) {
  const char* name = target.to_string().c_str();
  struct stat entry {};
  const bool exists = ::lstat(name, &entry) == 0;
  if (!exists) return create_private_file(target, rules.mode);
  if (auto refused = check(entry, target, rules)) return *refused;

  const int flags = O_WRONLY | base_flags | (how == private_write::append ? O_APPEND : 0);
  descriptor fd{open_retrying(name, flags, 0)};
  if (!fd.is_open()) return open_failure(target);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_error("fstat", target);
  if (auto refused = check(info, target, rules)) return *refused;
  if (how == private_write::truncate && ::ftruncate(fd.get(), 0) != 0) return system_error("ftruncate", target);
  if (!rules.exact_mode && ::fchmod(fd.get(), rules.mode) != 0) return system_error("fchmod", target);
  return fd;
}

core::v6::expected<descriptor> create_private_file(const path& target, mode_t mode) {
  descriptor fd{open_retrying(target.to_string().c_str(), O_WRONLY | O_CREAT | O_EXCL | base_flags, mode)};
  if (!fd.is_open()) return open_failure(target);
  // The umask may have taken bits of the created file's mode.
  if (::fchmod(fd.get(), mode) != 0) return system_error("fchmod", target);
  return fd;
}

core::v6::expected<void> rewrite_private_file(const path& target, std::string_view bytes,
                                              const rewrite_options& options) {
  std::string temporary = target.to_string() + ".XXXXXX";
  descriptor fd{::mkostemp(temporary.data(), O_CLOEXEC)};
  if (!fd.is_open()) return system_error("mkostemp", target);
  const auto fail = [&](const char* operation) {
    const int error_number = errno;
    fd.close();
    ::unlink(temporary.c_str());
    return fault(private_file_fault::system, operation, target, error_number);
  };

  if (::fchmod(fd.get(), options.mode) != 0) return fail("fchmod");
  if (options.owner && ::fchown(fd.get(), options.owner->first, options.owner->second) != 0 &&
      options.owner->first != ::geteuid())
    return fail("fchown");
  if (!write_all(fd.get(), bytes.data(), bytes.size())) return fail("write");
  if (::fsync(fd.get()) != 0) return fail("fsync");
  if (fd.close() != 0) return fail("close");
  if (options.before_rename != nullptr) options.before_rename(path{temporary});
  if (::rename(temporary.c_str(), target.to_string().c_str()) != 0) return fail("rename");

  // The rename itself reaches the disk with the directory; the content is
  // already in place for every reader, so a failed sync is not reported.
  descriptor directory{open_retrying(directory_of(target.to_string()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
  if (directory.is_open()) ::fsync(directory.get());
  return {};
}

}  // namespace velk::io::v6
