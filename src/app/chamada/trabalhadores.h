#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace tovra::app::chamada {

// The threads that run the calls of the three front ends. A call's work is
// synchronous (its database steps, its exchange with the tax authority), so
// each call in flight holds one thread; the threads that receive and answer
// the calls only hand them over. There are as many threads as calls in
// flight, up to a bound: one is made when a call finds none idle, and one
// idle for `ociosidade` ends. A call past the bound is refused at once, never
// queued.
class trabalhadores {
 public:
  enum class resultado { aceita, limite, encerrando };
  using tarefa = std::function<void()>;

  explicit trabalhadores(std::size_t maximo,
                         std::chrono::milliseconds ociosidade = std::chrono::milliseconds(10000)) noexcept;
  trabalhadores(const trabalhadores&) = delete;
  trabalhadores& operator=(const trabalhadores&) = delete;
  ~trabalhadores();

  // Hands the task to a worker. `limite` when `maximo` tasks are in flight
  // (or no thread could be made for it), with a warning at most once per
  // 10 s; `encerrando` once parar began. The task is then dropped unrun.
  // A task reports its own failures: nothing may leave it.
  resultado submeter(tarefa t);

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
  void trabalhar(std::list<std::thread>::iterator eu);
  resultado recusar(std::unique_lock<std::mutex>& trava);
  // Joins the threads that ended, outside the lock.
  void recolher();

  mutable std::mutex mutex_;
  std::condition_variable trabalho_;
  std::condition_variable vazio_;
  std::deque<tarefa> fila_;
  std::list<std::thread> vivas_;
  std::list<std::thread> terminadas_;
  std::size_t maximo_;
  std::chrono::milliseconds ociosidade_;
  std::size_t em_andamento_ = 0;
  std::size_t ociosas_ = 0;
  bool parando_ = false;
  std::size_t recusadas_ = 0;
  std::optional<std::chrono::steady_clock::time_point> ultimo_aviso_;
};

// The workers of the server's calls, shared by its front ends; configured
// at start-up and stopped at the orderly stop. It lives as long as the
// process.
trabalhadores& trabalhadores_chamadas();

}  // namespace tovra::app::chamada
