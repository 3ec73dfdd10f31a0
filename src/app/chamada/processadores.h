#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

#include "app/chamada/fila_espera.h"

namespace tovra::app::chamada {

// The calls' work on the processors: at most `maximo` calls run at once,
// the others wait for their turn. A call lets go of its turn while it waits
// on something slow (an exchange with the tax authority, a pause, a
// database session or statement: fora_dos_processadores) and asks again
// when that wait ends, so a thousand calls admitted at once take the
// processors a few at a time instead of all competing for them.
//
// A call past the door (it holds an endpoint's place or a database session,
// an exchange of it went out, it owes a write) asks ahead of the calls not
// yet admitted: its work is what the server has committed to, and it holds
// what other calls wait for. The admitted calls wait in a line per endpoint
// (`linha`), the lines taking turns, so that one endpoint's wave of answers
// does not hold another's calls; within a line, and among the calls not yet
// admitted, the order is the order they asked. A call not yet admitted that
// has waited `envelhecimento` takes every other turn, so that the calls that
// make no exchange are never held for long behind the admitted ones.
//
// One back from a statement takes its turn at once, past the bound if need
// be: it may hold a lock that calls with a turn wait for, and a statement
// that waits on the database (a row lock, a node that went away) holds no
// turn meanwhile. No call begins any other wait while it holds such a lock.
class processadores {
 public:
  enum class prioridade { nova, admitida, imediata };
  // The line of an admitted call: its endpoint's (chave_de in envios.h), 0
  // for one past the door at no endpoint. Lines are many, not one per
  // endpoint: two endpoints may share one.
  using linha = std::size_t;

  explicit processadores(std::size_t maximo,
                         std::chrono::steady_clock::duration envelhecimento = std::chrono::milliseconds(10)) noexcept;
  processadores(const processadores&) = delete;
  processadores& operator=(const processadores&) = delete;

  // Waits for a turn, as above; an `imediata` caller takes it without
  // waiting. `l` is the line of an admitted caller.
  void entrar(prioridade p = prioridade::nova, linha l = 0);
  void sair() noexcept;

  std::size_t maximo() const noexcept;
  std::size_t em_uso() const noexcept;
  std::size_t esperando() const noexcept;

 private:
  using relogio = std::chrono::steady_clock;
  // Each waiter carries the moment it began to wait.
  using fila = fila_espera<relogio::time_point>;
  // A line of admitted calls, in the round of the lines with waiters while
  // it has some.
  struct fila_admitidas {
    fila espera;
    fila_admitidas* proxima = nullptr;
    bool na_roda = false;
  };
  static constexpr std::size_t quantas_linhas = 64;

  // Hands the free turns to the first waiters.
  void servir(std::unique_lock<std::mutex>& trava) noexcept;

  mutable std::mutex mutex_;
  fila_admitidas admitidas_[quantas_linhas];
  // The round: the admitted lines with waiters, the next to be served first.
  fila_admitidas* roda_inicio_ = nullptr;
  fila_admitidas* roda_fim_ = nullptr;
  fila novas_;
  std::size_t esperando_ = 0;
  // Whether the last turn handed out went to a call not yet admitted.
  bool ultima_nova_ = false;
  std::size_t maximo_;
  relogio::duration envelhecimento_;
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
// deep in its waits it is, whether the call is past the door and in which
// line it then waits.
struct vez_thread {
  processadores* atual = nullptr;
  bool dentro = false;
  int fora = 0;
  bool admitida = false;
  processadores::linha linha = 0;
};

}  // namespace detail

// The turn the thread holds while it runs a call: taken when made (at
// `inicial`, in line `l`: admitida for a call its front end admitted
// already), given back when it goes; the call's waits let go of it
// meanwhile.
class vez {
 public:
  explicit vez(processadores& p, processadores::prioridade inicial = processadores::prioridade::nova,
               processadores::linha l = 0);
  ~vez();
  vez(const vez&) = delete;
  vez& operator=(const vez&) = delete;

 private:
  detail::vez_thread anterior_;
};

// From now on the thread's call asks for its turns as one past the door, in
// line `l`: it took a place at that endpoint, an exchange of it went out, or
// it owes a write (l 0: the line it had). Nothing on a thread that runs no
// call.
void admitir_chamada(processadores::linha l = 0) noexcept;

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
