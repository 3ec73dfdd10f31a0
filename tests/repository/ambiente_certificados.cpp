#include "ambiente_certificados.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "repository/protecao_senha.h"
#include "support/temp_dir.h"

namespace tovra::test::certificados {

namespace {

struct configuracao {
  temp_dir dir{"tovra-repo-config"};
  configuracao() { ::setenv("TOVRA_CONFIG_DIR", dir.path().c_str(), 1); }
};

configuracao& obter() {
  static configuracao c;
  return c;
}

// Before main: nothing may resolve the configuration directory earlier.
[[maybe_unused]] const bool iniciado = (obter(), true);

std::filesystem::path arquivo() {
  return diretorio_configuracao() / std::string(repository::protecao_senha::nome_arquivo_chave);
}

}  // namespace

const std::filesystem::path& diretorio_configuracao() { return obter().dir.path(); }

void gravar_chave(const std::string& conteudo, mode_t modo) {
  remover_chave();
  {
    std::ofstream f(arquivo(), std::ios::binary);
    f << conteudo;
    if (!f) throw std::runtime_error("cannot write the key file");
  }
  if (::chmod(arquivo().c_str(), modo) != 0) throw std::runtime_error("chmod");
}

void remover_chave() { std::filesystem::remove(arquivo()); }

}  // namespace tovra::test::certificados
