#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The outside programs of a backup, started from an argument vector through
// the PATH, never through a shell.
namespace tovra::app::backup {

// How a child ended.
struct fim_processo {
  bool terminou = false;  // it ended within the wait
  bool sinal = false;     // a signal ended it (a crash)
  int codigo = -1;        // its exit code when it exited
};

class processo {
 public:
  processo() = default;
  ~processo();  // a child still running is killed and reaped
  processo(const processo&) = delete;
  processo& operator=(const processo&) = delete;

  // Starts `programa` (looked up in PATH) with `argumentos` (without
  // argv[0]); standard input is /dev/null, standard output is a pipe when
  // `ler_saida`, else /dev/null, and standard error a pipe whose first
  // bytes are kept (erros). False when it cannot be started.
  bool iniciar(const std::string& programa, const std::vector<std::string>& argumentos, bool ler_saida);

  // Waits up to `limite` for output: > 0 bytes read, 0 at the end of the
  // output, -1 on silence, -2 on a read error (errno kept). Error output
  // is taken meanwhile, so a child that writes much of it never blocks.
  ssize_t ler(char* destino, std::size_t tamanho, std::chrono::milliseconds limite);

  // Waits up to `limite` for the end of the child, taking its error output.
  fim_processo aguardar(std::chrono::milliseconds limite);

  // The first bytes (at most limite_erros) the child wrote to its standard
  // error so far; the rest is read and dropped.
  const std::string& erros() const { return erros_; }
  static constexpr std::size_t limite_erros = 4096;

  // SIGKILL and reap.
  void matar();

 private:
  // Reads what the error pipe holds now, without waiting.
  void tomar_erros();

  pid_t pid_ = -1;
  int saida_ = -1;
  int erro_ = -1;
  std::string erros_;
};

}  // namespace tovra::app::backup
