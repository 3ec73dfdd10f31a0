#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

// Helpers of the tests that run the tovra program.
namespace tovra::test::programa {

namespace fs = std::filesystem;

inline const std::string uso =
    "Utilização: tovra [-h | --help] [--daemon] [--version]\n"
    "\n"
    "Argumentos:\n"
    "  -h, --help                       Mostrar a lista de opções e argumentos\n"
    "  --daemon                         Rodar o programa em segundo plano\n"
    "  --version                        Obter versão do programa e dependências\n"
    "\n";

inline std::string programa(const char* nome = "tovra") {
  return (tovra::test::binary_dir() / "src/app" / nome).string();
}

inline void gravar(const fs::path& caminho, const std::string& conteudo) { tovra::test::write_file(caminho, conteudo); }

// A configuration directory with every file the start-up reads, minus `sem`.
class configuracao {
 public:
  explicit configuracao(const std::string& backends = R"(["console"])", const char* sem = nullptr,
                        unsigned porta_kanten = 0) {
    const std::pair<const char*, std::string> arquivos[] = {
        {"log.json", R"({"version": 1, "kind": "log", "backends": )" + backends + R"(, "rules": {}})"},
        {"uf.json", R"({"version": 1, "kind": "tovra_uf", "ufs": []})"},
        {"web_server.json", R"({"version": 1, "kind": "tovra_web_server", "web_servers": []})"},
        {"contingencia.json", R"({"version": 1, "kind": "tovra_contingencia"})"},
        {"cancelamento.json", R"({"version": 1, "kind": "tovra_cancelamento", "prazos": []})"},
        {"database.json",
         R"({"version": 1, "kind": "database", "main_database": {"host": "db", "port": 3306, "name": "tovra", "user": "u", "password": ""}, "xml_database": {"host": "db", "port": 3306, "name": "xml", "user": "u", "password": ""}})"},
        {"tovra_service.json",
         R"({"version": 3, "kind": "tovra_service", "grpc": {"port": 0, "process_threads": 1, "opt_endereco": "127.0.0.1"}, "old_grpc": {"port": 0, "process_threads": 1, "opt_endereco": "127.0.0.1"}, "kanten": {"port": )" +
             std::to_string(porta_kanten) +
             R"(, "process_threads": 2}, "timeout_receita_nfce_ms": 15000, "timeout_receita_nfe_ms": 120000, "duracao_standby_minutos": 15})"},
    };
    for (const auto& [nome, conteudo] : arquivos)
      if (sem == nullptr || std::string(nome) != sem) gravar(dir_ / nome, conteudo);
  }

  process_options opcoes() const {
    process_options o;
    o.env = {{"TOVRA_CONFIG_DIR", dir_.path().string()}, {"TOVRA_DATA_DIR", dir_.path().string()}};
    o.unset = {"TOVRA_DAEMON_TYPE"};
    o.timeout = std::chrono::seconds(20);
    return o;
  }
  fs::path operator/(const char* nome) const { return dir_ / nome; }

 private:
  tovra::test::temp_dir dir_{"tovra-e2e"};
};

inline bool esperar(const std::function<bool()>& condicao,
                    std::chrono::milliseconds limite = std::chrono::seconds(10)) {
  auto fim = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fim) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condicao();
}

// Started, or ended before it could start (the caller's assertion then fails at once).
inline bool iniciado(tovra::test::background_process& processo) {
  return processo.err_so_far().find("TOVRA iniciado com sucesso") != std::string::npos || !processo.running();
}

inline bool aceita_conexao(std::uint16_t porta) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(porta);
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == 0;
  ::close(s);
  return ok;
}

inline std::string ler(const fs::path& caminho) {
  std::ifstream arquivo(caminho);
  return std::string((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
}

// Positions of the texts in `saida`, in the order given; -1 for a missing one.
inline std::vector<long> posicoes(const std::string& saida, const std::vector<std::string>& textos) {
  std::vector<long> resultado;
  for (const auto& t : textos) {
    auto p = saida.find(t);
    resultado.push_back(p == std::string::npos ? -1 : static_cast<long>(p));
  }
  return resultado;
}

}  // namespace tovra::test::programa
