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

namespace {

// Each line of the process's TCP tables as (local port, remote port, state).
template <class Visita>
void linhas_tcp(const std::string& processo, Visita visita) {
  for (const char* tabela : {"tcp", "tcp6"}) {
    std::ifstream f("/proc/" + processo + "/net/" + tabela);
    std::string linha;
    std::getline(f, linha);
    while (std::getline(f, linha)) {
      std::istringstream campos(linha);
      std::string indice, local, remoto, estado;
      campos >> indice >> local >> remoto >> estado;
      const auto local_fim = local.rfind(':');
      const auto remoto_fim = remoto.rfind(':');
      if (local_fim == std::string::npos || remoto_fim == std::string::npos) continue;
      visita(std::stoi(local.substr(local_fim + 1), nullptr, 16), std::stoi(remoto.substr(remoto_fim + 1), nullptr, 16),
             estado);
    }
  }
}

}  // namespace

conexoes_tcp conexoes_para(pid_t pid, int porta) {
  conexoes_tcp c;
  linhas_tcp(std::to_string(pid), [&](int, int remota, const std::string& estado) {
    if (remota != porta) return;
    if (estado == "01") ++c.estabelecidas;
    if (estado == "08") ++c.close_wait;
  });
  return c;
}

soquetes_locais soquetes_na_porta(int porta) {
  soquetes_locais s;
  linhas_tcp("self", [&](int local, int, const std::string& estado) {
    if (local != porta) return;
    if (estado == "0A") {
      ++s.escutando;
    } else if (estado == "06") {
      ++s.time_wait;
    } else {
      ++s.outros;
    }
  });
  return s;
}

}  // namespace tovra::test
