#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

#include "app/chamada/fila_espera.h"

namespace tovra::app::chamada {

// The calls' work on the processors: at most `maximo` calls run at once,
// the others wait for their turn in the order they asked for it. A call
// lets go of its turn while it waits on something slow (an exchange with the
// tax authority, a pause, a database session or statement:
// fora_dos_processadores) and asks again when that wait ends, so a thousand
// calls admitted at once take the processors a few at a time instead of all
// competing for them. A call past the door (it holds an endpoint's place or
// a database session, an exchange of it went out, it owes a write) asks
// ahead of every call not yet admitted: its work is what the server has
// committed to, and it holds what other calls wait for. One back from a
// statement takes its turn at once, past the bound if need be: it may hold
// a lock that calls with a turn wait for, and a statement that waits on the
// database (a row lock, a node that went away) holds no turn meanwhile. No
// call begins any other wait while it holds such a lock.
class processadores {
 public:
  enum class prioridade { nova, admitida, imediata };

  explicit processadores(std::size_t maximo) noexcept;
  processadores(const processadores&) = delete;
  processadores& operator=(const processadores&) = delete;

  // Waits for a turn, the callers of each priority served in order; an
  // `imediata` one takes it without waiting.
  void entrar(prioridade p = prioridade::nova);
  void sair() noexcept;

  std::size_t maximo() const noexcept;
  std::size_t em_uso() const noexcept;
  std::size_t esperando() const noexcept;

 private:
  struct nada {};
  using fila = fila_espera<nada>;
  // Hands the free turns to the first waiters.
  void servir(std::unique_lock<std::mutex>& trava) noexcept;

  mutable std::mutex mutex_;
  fila admitidas_;
  fila novas_;
  std::size_t maximo_;
  // The turns of threads that run, and those handed to waiters not yet woken.
  std::size_t em_uso_ = 0;
  std::size_t a_caminho_ = 0;
};

// The processors this process may run on (its affinity), at least 1.
std::size_t processadores_disponiveis() noexcept;

// The bound of the server's calls, shared by its workers: as many as the
// processors the process may run on.
processadores& processadores_chamadas();

namespace detail {

// The thread's place with the processors: the bound whose turn its call
// holds (none on a thread that runs no call), whether it holds it now, how
// deep in its waits it is, and whether the call is past the door.
struct vez_thread {
  processadores* atual = nullptr;
  bool dentro = false;
  int fora = 0;
  bool admitida = false;
};

}  // namespace detail

// The turn the thread holds while it runs a call: taken when made (in
// order, at `inicial`: admitida for a call its front end admitted already),
// given back when it goes; the call's waits let go of it meanwhile.
class vez {
 public:
  explicit vez(processadores& p, processadores::prioridade inicial = processadores::prioridade::nova);
  ~vez();
  vez(const vez&) = delete;
  vez& operator=(const vez&) = delete;

 private:
  detail::vez_thread anterior_;
};

// From now on the thread's call asks for its turns as one past the door:
// it took an endpoint's place, an exchange of it went out, or it owes a
// write. Nothing on a thread that runs no call.
void admitir_chamada() noexcept;

// A wait of the thread's call, during which it holds no turn: given back
// when made, asked for again when it goes (`volta` says with which
// priority, raised to admitida for an admitted call). Nested ones count
// once; on a thread that runs no call (the server's own threads, the
// daemons) it does nothing.
class fora_dos_processadores {
 public:
  explicit fora_dos_processadores(processadores::prioridade volta = processadores::prioridade::nova) noexcept;
  ~fora_dos_processadores();
  fora_dos_processadores(const fora_dos_processadores&) = delete;
  fora_dos_processadores& operator=(const fora_dos_processadores&) = delete;

 private:
  processadores::prioridade volta_;
};

// Sleeps outside the processors.
void pausar(std::chrono::steady_clock::duration d);

}  // namespace tovra::app::chamada
