#include "support/descritores.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace tovra::test {

std::size_t descritores(pid_t pid, bool so_soquetes) {
  std::size_t n = 0;
  std::error_code erro;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", erro), fim; !erro && it != fim;
       it.increment(erro)) {
    if (!so_soquetes) {
      ++n;
      continue;
    }
    std::error_code e;
    const auto alvo = std::filesystem::read_symlink(it->path(), e);
    if (!e && alvo.string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

conexoes_tcp conexoes_para(pid_t pid, int porta) {
  conexoes_tcp c;
  for (const char* tabela : {"tcp", "tcp6"}) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/net/" + tabela);
    std::string linha;
    std::getline(f, linha);
    while (std::getline(f, linha)) {
      std::istringstream campos(linha);
      std::string indice, local, remoto, estado;
      campos >> indice >> local >> remoto >> estado;
      const auto dois_pontos = remoto.rfind(':');
      if (dois_pontos == std::string::npos) continue;
      if (std::stoi(remoto.substr(dois_pontos + 1), nullptr, 16) != porta) continue;
      if (estado == "01") ++c.estabelecidas;
      if (estado == "08") ++c.close_wait;
    }
  }
  return c;
}

}  // namespace tovra::test
