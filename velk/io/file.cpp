#include "velk/io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "velk/io/error.h"

namespace velk::io::v6 {

namespace {

int open_flags(open_mode mode) {
  bool reads = mode.test(open_flag::read);
  bool writes = mode.test(open_flag::write) || mode.test(open_flag::append);
  int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if (mode.test(open_flag::create)) flags |= O_CREAT;
  if (mode.test(open_flag::append)) flags |= O_APPEND;
  if (mode.test(open_flag::truncate)) flags |= O_TRUNC;
  if (mode.test(open_flag::exclusive)) flags |= O_EXCL;
  return flags | O_CLOEXEC | O_NOFOLLOW;
}

}  // namespace

namespace {

int open_retrying(const path& target, int flags, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::open(target.to_string().c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

core::v6::expected<file> file::open(const path& target, open_mode mode, permission_set permissions) {
  int flags = open_flags(mode);
  mode_t wanted = permissions.to_mode();
  int descriptor;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) == 0) {
    // Creating first tells a new file apart from an existing one, so only a
    // new file gets its mode set exactly, whatever the umask.
    descriptor = open_retrying(target, flags | O_EXCL, wanted);
    if (descriptor >= 0) {
      ::fchmod(descriptor, wanted);
    } else if (errno == EEXIST) {
      descriptor = open_retrying(target, flags & ~O_CREAT, wanted);
    }
  } else {
    descriptor = open_retrying(target, flags, wanted);
    if (descriptor >= 0 && (flags & O_EXCL) != 0) ::fchmod(descriptor, wanted);
  }
  if (descriptor < 0) return make_io_error("open", target, errno);
  return file(descriptor, target);
}

file::file(file&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
  other.descriptor_ = -1;
}

file& file::operator=(file&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.descriptor_;
    path_ = std::move(other.path_);
    other.descriptor_ = -1;
  }
  return *this;
}

file::~file() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

core::v6::expected<std::uint64_t> file::get_size() const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return make_io_error("fstat", path_, errno);
  return static_cast<std::uint64_t>(info.st_size);
}

core::v6::expected<core::v6::byte_array> file::read() {
  std::vector<std::uint8_t> bytes;
  // Room for the whole file at once: growing as it is read would hold up to
  // twice a large file while the bytes move.
  struct stat info {};
  if (::fstat(descriptor_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const off_t posicao = ::lseek(descriptor_, 0, SEEK_CUR);
    if (posicao >= 0 && posicao < info.st_size) bytes.reserve(static_cast<std::size_t>(info.st_size - posicao));
  }
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t got = ::read(descriptor_, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_io_error("read", path_, errno);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return core::v6::byte_array(std::move(bytes));
}

core::v6::expected<std::size_t> file::read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return make_io_error("read", path_, errno);
  }
}

core::v6::expected<void> file::write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(descriptor_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_io_error("write", path_, errno);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

core::v6::expected<void> file::write(const core::v6::byte_array& bytes) {
  return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

core::v6::expected<void> file::close() {
  if (descriptor_ < 0) return make_io_error("close", path_, EBADF);
  int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0 && errno != EINTR) return make_io_error("close", path_, errno);
  return {};
}

}  // namespace velk::io::v6
