#include "support/paths.h"

#include <cstdlib>

namespace tovra::test {

namespace {

// The folder an environment variable names, taken from the source tree when
// relative; `padrao` when it is unset or empty.
std::filesystem::path pasta_do_ambiente(const char* variavel, const std::filesystem::path& padrao) {
  const char* valor = std::getenv(variavel);
  if (!valor || !*valor) return padrao;
  std::filesystem::path pasta{valor};
  return pasta.is_absolute() ? pasta : source_dir() / pasta;
}

}  // namespace

const std::filesystem::path& source_dir() {
  static const std::filesystem::path dir{TOVRA_SOURCE_DIR};
  return dir;
}

std::filesystem::path schemas_dir() {
  const std::filesystem::path configurada{TOVRA_SCHEMAS_DIR};
  return pasta_do_ambiente("TOVRA_SCHEMAS_DIR", configurada.parent_path()) / configurada.filename();
}

std::filesystem::path peer_fixtures_dir() {
  const std::filesystem::path configurada{TOVRA_PEER_FIXTURES_DIR};
  return pasta_do_ambiente("TOVRA_SAMPLES_DIR", configurada.parent_path()) / configurada.filename();
}

const std::filesystem::path& binary_dir() {
  static const std::filesystem::path dir{TOVRA_BINARY_DIR};
  return dir;
}

}  // namespace tovra::test
