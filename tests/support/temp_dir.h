#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace tovra::test {

// A directory made with mkdtemp under $TMPDIR (or /tmp), removed with all its
// contents when the object goes away. Construction throws std::runtime_error
// when the directory cannot be made.
class temp_dir {
 public:
  explicit temp_dir(std::string_view prefix = "tovra-test");
  ~temp_dir();

  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Writes `content` to `path` (replacing it) and gives the file `mode`; the
// configuration files the programs read must be 0600. Throws on failure.
void write_file(const std::filesystem::path& path, std::string_view content, mode_t mode = 0600);

}  // namespace tovra::test
