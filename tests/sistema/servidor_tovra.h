#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include <sys/types.h>

#include "support/process.h"

// The real tovra program as a child process for the whole-system tests: its
// start-up files written into the test program's configuration directory
// (TOVRA_CONFIG_DIR, set by the test world before main), its three front ends
// on loopback ports of their own.
namespace tovra::test::sistema {

struct opcoes_servidor {
  std::int64_t timeout_nfe_ms = 20000;
  std::int64_t timeout_nfce_ms = 15000;
  unsigned threads = 4;
  // The program's host zone (TZ); empty: the test program's own.
  std::string tz;
  // Its soft and hard limit of open descriptors, set by prlimit before it
  // starts; 0: the test program's own.
  unsigned limite_descritores = 0;
  // Its soft and hard limit of address space in bytes (ulimit -v), set the
  // same way; 0: the test program's own.
  std::uint64_t limite_espaco = 0;
  // How long a print-service claim holds its jobs, in seconds; 0: the
  // server's default.
  unsigned validade_reivindicacao_s = 0;
  // Further members of "tovra_service.json" as JSON text ("\"nome\": 1,
  // \"outro\": true"), at its top level and in each of its three server
  // objects: settings the writer does not know by name.
  std::string campos_extras{};
  std::string campos_extras_servidores{};
  // The processors the program may run on, as taskset's list ("0-1,4");
  // empty: the test program's own.
  std::string processadores{};
};

// Raises this process's soft limit of open descriptors to its hard limit,
// for tests that hold many connections (a server started by it inherits it).
void elevar_limite_de_arquivos();

// Sets in this process's environment the variables of `export NAME=VALUE`
// lines (as the dev-db and dev-galera helpers print them).
void exportar_variaveis(const std::string& linhas);

// The cancellation daemon (this tree's tovra-canc) as a child process,
// passing over the queued requests every `espera`.
std::unique_ptr<background_process> iniciar_tovra_canc(std::chrono::milliseconds espera);

class servidor_tovra {
 public:
  // Writes "tovra_service.json" and starts the program; `database_json` is
  // left as the world wrote it. The program reads the file at start-up only:
  // several may run at once, each constructed after the one before it is
  // iniciado(). `programa` is the program to run, this tree's tovra when empty.
  explicit servidor_tovra(const opcoes_servidor& opcoes = {}, const std::string& programa = {});
  ~servidor_tovra();
  servidor_tovra(const servidor_tovra&) = delete;
  servidor_tovra& operator=(const servidor_tovra&) = delete;

  // Waits for "TOVRA iniciado com sucesso"; false when the program ended or
  // did not get there in time (its output is in err()). A program that
  // ended because another took one of its ports between their choice and
  // its bind (a parallel test's server or cluster, which choose theirs in
  // the same range) is started again on new ones, twice at most: the ports
  // are those to use once this returns.
  bool iniciado(std::chrono::milliseconds limite = std::chrono::seconds(60));

  std::uint16_t porta_grpc() const { return grpc_; }
  std::uint16_t porta_legado() const { return legado_; }
  std::uint16_t porta_kanten() const { return kanten_; }

  pid_t pid() const { return processo_->pid(); }
  bool rodando();
  // SIGKILL: nothing of the program's own ending runs.
  void matar();
  // SIGTERM and the wait for the ordered ending.
  process_result parar(std::chrono::milliseconds limite = std::chrono::seconds(30));
  std::string err() const;

 private:
  // Three distinct free ports.
  void escolher_portas();
  // Writes the settings with the ports chosen and starts the program.
  void lancar();

  opcoes_servidor opcoes_;
  std::string programa_;
  int relancamentos_ = 0;
  std::uint16_t grpc_ = 0, legado_ = 0, kanten_ = 0;
  std::unique_ptr<background_process> processo_;
};

// Stops each of `servidores` in turn: what went wrong, a paragraph each (a
// server that had ended before, an orderly stop that did not end with 0,
// with its output); empty when nothing did.
std::string parar_todos(std::initializer_list<servidor_tovra*> servidores);

}  // namespace tovra::test::sistema
