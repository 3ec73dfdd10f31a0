#pragma once

// What the benchmarks read of a child process from /proc (its CPU time, its
// threads, its memory, its TCP connections to a port), the processors they
// put a process on, and a setting of their own from the environment.
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tovra::bench {

// The processors this process may run on, in order.
inline std::vector<int> processadores_permitidos() {
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  std::vector<int> lista;
  if (::sched_getaffinity(0, sizeof(conjunto), &conjunto) != 0) return lista;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &conjunto)) lista.push_back(i);
  return lista;
}

// A list of processors as taskset reads it ("0,1,4").
inline std::string lista_taskset(const std::vector<int>& processadores) {
  std::string texto;
  for (const int p : processadores) texto += (texto.empty() ? "" : ",") + std::to_string(p);
  return texto;
}

// Every thread of a process on `processadores`; those it makes later inherit
// their maker's. False when a thread could not be moved.
inline bool fixar_processadores(pid_t pid, const std::vector<int>& processadores) {
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  for (const int p : processadores) CPU_SET(p, &conjunto);
  bool todos = true;
  std::error_code erro;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", erro), fim; !erro && it != fim;
       it.increment(erro)) {
    const pid_t tid = static_cast<pid_t>(std::stol(it->path().filename().string()));
    // A thread that ended meanwhile is no longer there to move.
    if (::sched_setaffinity(tid, sizeof(conjunto), &conjunto) != 0 && errno != ESRCH) todos = false;
  }
  return todos && !erro;
}

// A positive whole number from the environment variable, else `padrao`.
inline int variavel_inteira(const char* nome, int padrao) {
  const char* v = std::getenv(nome);
  const int n = v == nullptr ? 0 : std::atoi(v);
  return n > 0 ? n : padrao;
}

// CPU seconds (user and system) a process has used.
inline double cpu_s(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto fim_nome = texto.rfind(')');
  if (fim_nome == std::string::npos) return 0;
  std::istringstream campos(texto.substr(fim_nome + 2));
  std::string campo;
  double utime = 0, stime = 0;
  for (int i = 3; campos >> campo; ++i) {
    if (i == 14) utime = std::stod(campo);
    if (i == 15) {
      stime = std::stod(campo);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A number of a process's status file ("Threads:", "VmRSS:" in kB).
inline double campo_status(pid_t pid, const std::string& nome) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string chave; f >> chave;) {
    if (chave == nome) {
      double n = 0;
      f >> n;
      return n;
    }
    std::string resto;
    std::getline(f, resto);
  }
  return 0;
}

// The threads a process runs now.
inline std::size_t threads_de(pid_t pid) { return static_cast<std::size_t>(campo_status(pid, "Threads:")); }
// Its resident memory and its mapped address space, in kB.
inline double rss_kb(pid_t pid) { return campo_status(pid, "VmRSS:"); }
inline double vm_kb(pid_t pid) { return campo_status(pid, "VmSize:"); }

// The established TCP connections of the process itself (its own sockets,
// not its network's) to `porta`.
inline std::size_t conexoes_do_processo(pid_t pid, unsigned porta) {
  std::set<std::string> inodes;
  std::error_code erro;
  const std::string base = "/proc/" + std::to_string(pid);
  for (std::filesystem::directory_iterator it(base + "/fd", erro), fim; !erro && it != fim; it.increment(erro)) {
    std::error_code e;
    const std::string alvo = std::filesystem::read_symlink(it->path(), e).string();
    if (!e && alvo.rfind("socket:[", 0) == 0) inodes.insert(alvo.substr(8, alvo.size() - 9));
  }
  // The tables are read in pieces while sockets come and go, so a socket
  // may be listed twice: each is counted once, by its inode.
  std::set<std::string> contadas;
  for (const char* tabela : {"/net/tcp", "/net/tcp6"}) {
    std::ifstream f(base + tabela);
    std::string linha;
    std::getline(f, linha);
    while (std::getline(f, linha)) {
      std::istringstream campos(linha);
      std::string indice, local, remoto, estado, filas, relogio, repeticoes, uid, espera, inode;
      campos >> indice >> local >> remoto >> estado >> filas >> relogio >> repeticoes >> uid >> espera >> inode;
      const auto dois_pontos = remoto.rfind(':');
      if (dois_pontos == std::string::npos || estado != "01") continue;
      if (std::stoul(remoto.substr(dois_pontos + 1), nullptr, 16) == porta && inodes.count(inode) > 0)
        contadas.insert(inode);
    }
  }
  return contadas.size();
}

}  // namespace tovra::bench
