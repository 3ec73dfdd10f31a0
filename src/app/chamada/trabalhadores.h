#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>

#include "app/chamada/aviso_periodico.h"
#include "app/chamada/processadores.h"

namespace tovra::app::chamada {

// The threads that run the calls of the three front ends. A call's work is
// synchronous (its database steps, its exchange with the tax authority), so
// each call in flight holds one thread; the threads that receive and answer
// the calls only hand them over. There are as many threads as calls in
// flight, up to a bound: one is made when a call finds none idle, the one
// idle most recently takes the next call, so that those idle longer stay
// idle and end after `ociosidade`. A call past the bound is refused at once,
// never queued. With `vez`, each call runs its work on the processors under
// that bound, in order.
class trabalhadores {
 public:
  enum class resultado { aceita, limite, sem_thread, encerrando };
  using tarefa = std::function<void()>;

  // The stack of each worker: the deepest call seen across the whole test
  // suite touched 72 KiB of it (the parsing, signing and canonicalisation of
  // a document, a database statement, a message's encoding), and a name
  // lookup of the C library may add 64 KiB more; 1 MiB leaves a wide margin
  // and is an eighth of the 8 MiB a thread gets by default, so that many
  // calls in flight take little address space.
  static constexpr std::size_t pilha_padrao = std::size_t{1} << 20;

  explicit trabalhadores(std::size_t maximo, std::chrono::milliseconds ociosidade = std::chrono::milliseconds(10000),
                         processadores* vez = nullptr, std::size_t pilha = pilha_padrao) noexcept;
  trabalhadores(const trabalhadores&) = delete;
  trabalhadores& operator=(const trabalhadores&) = delete;
  ~trabalhadores();

  // A place among the tasks in flight, taken before a call's door (tomar)
  // and handed over with its task (submeter); given back when it goes
  // unused, or by the worker once its task ended.
  class vaga {
   public:
    vaga() noexcept = default;
    vaga(vaga&& outra) noexcept;
    vaga& operator=(vaga&&) = delete;
    vaga(const vaga&) = delete;
    ~vaga();
    explicit operator bool() const noexcept { return dono_ != nullptr; }

   private:
    friend class trabalhadores;
    explicit vaga(trabalhadores* dono) noexcept : dono_(dono) {}
    trabalhadores* dono_ = nullptr;
  };

  // One more task in flight: empty, with `limite` in `motivo` when `maximo`
  // are (with a warning at most once per 10 s), or `encerrando` once parar
  // began.
  vaga tomar(resultado& motivo) noexcept;

  // Hands the task to a worker under the place `v`, its first turn asked
  // for at `inicial` in `linha`: `sem_thread` when no
  // thread could be made for it (nor the memory to keep it), with an error
  // line at most once per 10 s, `encerrando` once parar began; the task is
  // then dropped unrun and the place given back.
  resultado submeter(vaga v, tarefa t, processadores::prioridade inicial, processadores::linha linha = 0) noexcept;

  // Takes a place and hands the task to a worker, as the two above: a
  // refusal of either drops the task unrun. A task reports its own
  // failures: nothing may leave it. Its first turn on the processors is
  // asked for at `inicial`: admitida for a call its front end admitted
  // already.
  resultado submeter(tarefa t, processadores::prioridade inicial = processadores::prioridade::nova) noexcept;

  // Takes no further task; those in flight go on.
  void encerrar();
  // Takes no further task, waits for those in flight to end and joins every
  // thread. Harmless when repeated.
  void parar();

  // Before the first task: the bound of tasks in flight, at least 1.
  void definir_maximo(std::size_t maximo) noexcept;
  std::size_t maximo() const noexcept;
  std::size_t em_andamento() const;
  std::size_t threads() const;

 private:
  // One thread: while idle it waits on its own condition, in the stack of
  // idle threads, for the task handed to it.
  struct trabalhador {
    explicit trabalhador(trabalhadores* d) noexcept : dono(d) {}
    trabalhadores* dono;
    std::list<trabalhador>::iterator eu;
    pthread_t thread{};
    std::condition_variable cv;
    tarefa proxima;
    processadores::prioridade prioridade = processadores::prioridade::nova;
    processadores::linha linha = 0;
    trabalhador* acima = nullptr;
    trabalhador* abaixo = nullptr;
    bool ocioso = false;
  };

  // What the summaries of the refusals name.
  struct limite_atingido {
    std::size_t limite = 0;
    void escrever(std::size_t recusadas) const;
  };
  struct thread_recusada {
    int erro = 0;
    std::size_t threads = 0;
    void escrever(std::size_t recusadas) const;
  };

  static void* entrada(void* t) noexcept;
  void trabalhar(trabalhador& eu) noexcept;
  void executar(tarefa& t, processadores::prioridade p, processadores::linha l) noexcept;
  void empilhar(trabalhador& t) noexcept;
  void desempilhar(trabalhador& t) noexcept;
  resultado recusar(std::unique_lock<std::mutex>& trava) noexcept;
  void devolver() noexcept;
  resultado sem_thread(std::unique_lock<std::mutex>& trava, int erro) noexcept;
  // Joins the threads that ended, outside the lock.
  void recolher() noexcept;

  mutable std::mutex mutex_;
  std::condition_variable vazio_;
  std::list<trabalhador> vivas_;
  std::list<trabalhador> terminadas_;
  // The idle threads, the most recent on top.
  trabalhador* topo_ = nullptr;
  std::size_t maximo_;
  std::chrono::milliseconds ociosidade_;
  processadores* vez_;
  std::size_t pilha_;
  std::size_t em_andamento_ = 0;
  bool parando_ = false;
  aviso_periodico<limite_atingido> aviso_limite_;
  aviso_periodico<thread_recusada> aviso_sem_thread_;
};

// The workers of the server's calls, shared by its front ends, under the
// bound of processadores_chamadas; configured at start-up and stopped at the
// orderly stop. It lives as long as the process.
trabalhadores& trabalhadores_chamadas();

}  // namespace tovra::app::chamada
