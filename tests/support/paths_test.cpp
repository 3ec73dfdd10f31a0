#include "support/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, then puts back what it was.
class variavel {
 public:
  variavel(const char* nome, const char* valor) : nome_(nome) {
    if (const char* antes = ::getenv(nome)) antes_ = antes;
    if (valor) {
      ::setenv(nome, valor, 1);
    } else {
      ::unsetenv(nome);
    }
  }
  ~variavel() {
    if (antes_) {
      ::setenv(nome_, antes_->c_str(), 1);
    } else {
      ::unsetenv(nome_);
    }
  }
  variavel(const variavel&) = delete;
  variavel& operator=(const variavel&) = delete;

 private:
  const char* nome_;
  std::optional<std::string> antes_;
};

// The shared folders the tests read are the environment's when they run,
// whatever the build was configured with, so that no compile but one
// depends on where they lie.
TEST(paths, shared_folders_come_from_the_environment_when_the_tests_run) {
  fs::path configuradas[2];
  {
    const variavel e("TOVRA_SCHEMAS_DIR", nullptr);
    const variavel a("TOVRA_SAMPLES_DIR", nullptr);
    configuradas[0] = schemas_dir();
    configuradas[1] = peer_fixtures_dir();
  }
  EXPECT_TRUE(fs::is_regular_file(configuradas[0] / "nfe_v4.00.xsd")) << configuradas[0];
  EXPECT_EQ(configuradas[1].filename(), "nfe-peer-fixtures");
  struct caso {
    const char* valor;
    fs::path esquemas;
    fs::path amostras;
  };
  const caso casos[] = {
      {"", configuradas[0], configuradas[1]},
      {"/outro/lugar", "/outro/lugar/nfe-PL_010_V1.30", "/outro/lugar/nfe-peer-fixtures"},
      {"../vizinho/dados", source_dir() / "../vizinho/dados/nfe-PL_010_V1.30",
       source_dir() / "../vizinho/dados/nfe-peer-fixtures"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    const variavel e("TOVRA_SCHEMAS_DIR", c.valor);
    const variavel a("TOVRA_SAMPLES_DIR", c.valor);
    EXPECT_EQ(schemas_dir(), c.esquemas);
    EXPECT_EQ(peer_fixtures_dir(), c.amostras);
  }
}

}  // namespace
}  // namespace tovra::test
