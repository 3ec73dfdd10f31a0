#include "support/paths.h"

namespace tovra::test {

const std::filesystem::path& source_dir() {
  static const std::filesystem::path dir{TOVRA_SOURCE_DIR};
  return dir;
}

std::filesystem::path shared_dir() { return source_dir().parent_path() / "shared"; }

const std::filesystem::path& binary_dir() {
  static const std::filesystem::path dir{TOVRA_BINARY_DIR};
  return dir;
}

}  // namespace tovra::test
