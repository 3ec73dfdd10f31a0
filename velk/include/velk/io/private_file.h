#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velk/core/byte_array.h"
#include "velk/core/error.h"
#include "velk/core/expected.h"
#include "velk/io/path.h"

// The server's private files: regular files of one user with a fixed mode,
// never reached through a symbolic link, created exclusively and replaced
// through a synced temporary file, so nobody else can read them, swap them
// or see them half written. Every failure is a private_file_error, which
// callers turn into their own messages.
namespace velk::io::v6 {

// Owns one descriptor and closes it on every path out.
class descriptor {
 public:
  descriptor() = default;
  explicit descriptor(int fd) noexcept : fd_(fd) {}
  descriptor(descriptor&& other) noexcept : fd_(other.release()) {}
  descriptor& operator=(descriptor&& other) noexcept;
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor();

  int get() const noexcept { return fd_; }
  bool is_open() const noexcept { return fd_ >= 0; }
  int release() noexcept;
  // The close's own result (0, or -1 with errno set); released either way.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// Writes every byte, continuing after short writes and interruptions; false
// with errno set when the system refuses.
bool write_all(int fd, const void* data, std::size_t size) noexcept;

enum class private_file_fault {
  system,       // a system call failed; operation and error number tell which
  not_found,    // nothing at the path (or its entry could not be read)
  link,         // a symbolic link at the path (error number ELOOP)
  not_regular,  // a directory, FIFO, device or socket
  wrong_owner,  // another user's file; get_owner names that user
  wrong_mode,   // a mode other than the prescribed one
  too_large,    // more bytes than the reader accepts
};

class private_file_error {
 public:
  private_file_error(private_file_fault fault, std::string operation, path target, int error_number, uid_t owner = 0)
      : fault_(fault),
        operation_(std::move(operation)),
        path_(std::move(target)),
        error_number_(error_number),
        owner_(owner) {}

  private_file_fault get_fault() const noexcept { return fault_; }
  const std::string& get_operation() const noexcept { return operation_; }
  const path& get_path() const noexcept { return path_; }
  int get_error_number() const noexcept { return error_number_; }
  uid_t get_owner() const noexcept { return owner_; }
  std::string message() const;

 private:
  private_file_fault fault_;
  std::string operation_;
  path path_;
  int error_number_;
  uid_t owner_;
};

// What an existing private file must be, and what a created one becomes.
struct private_file_rules {
  uid_t owner = ::geteuid();
  mode_t mode = 0600;
  // False: an existing file of another mode is accepted and given `mode`.
  bool exact_mode = true;
};

// The whole content of a private file of at most `max_size` bytes. The type
// is known before the open, so a FIFO or device is never opened, and the
// checks are made again on the descriptor, so they and the read see the
// same file.
core::v6::expected<core::v6::byte_array> read_private_file(const path& target, const private_file_rules& rules,
                                                           std::uint64_t max_size);

enum class private_write { truncate, append };

// An existing private file opened for writing after the checks (truncated
// unless appending), or a missing one created exclusively with the rules'
// mode, so nothing that appears in the meantime is taken over.
core::v6::expected<descriptor> open_private_file_for_writing(const path& target, const private_file_rules& rules,
                                                             private_write how);

// A new file with exactly `mode`, whatever the umask; anything already at
// the path, a link included, is refused (EEXIST).
core::v6::expected<descriptor> create_private_file(const path& target, mode_t mode = 0600);

struct rewrite_options {
  mode_t mode = 0600;
  // Owner and group the new content keeps (those of the file it replaces);
  // a refused change is a failure only when they are another user's.
  std::optional<std::pair<uid_t, gid_t>> owner;
  // Called with the temporary file written and synced, just before the
  // rename; a test stops the process there.
  void (*before_rename)(const path& temporary) = nullptr;
};

// Replaces the file's content atomically: a temporary file of the same
// directory is written, synced and renamed over the target, then the
// directory is synced, so a reader or a crash sees the old content or the
// new one, never a part. The temporary file is removed on failure.
core::v6::expected<void> rewrite_private_file(const path& target, std::string_view bytes,
                                              const rewrite_options& options = {});

}  // namespace velk::io::v6
