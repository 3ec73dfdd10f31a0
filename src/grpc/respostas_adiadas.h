#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

namespace tovra::app::grpc {

// The door's refusals held for the refusals' pace (app/chamada/ritmo.h),
// answered by one thread of their own a few at a time. A gRPC alarm for each
// costs a wake-up of gRPC's timer thread and an event of the completion
// queue, and a polling thread's wake-up for it, as many as there are
// refusals; here the thread wakes at most once per `passo` and answers every
// refusal then due.
class respostas_adiadas {
 public:
  using relogio = std::chrono::steady_clock;
  // Answers the held call: true once it did, false when it cannot yet (the
  // thread that refused it is still leaving it), and it is tried again a
  // millisecond later. Runs on the held answers' thread, no lock held.
  // `acordada` when adiantar woke it before its time: the place it was
  // refused for is kept for it now.
  using resposta = bool (*)(void* chamada, bool acordada) noexcept;

  explicit respostas_adiadas(std::chrono::milliseconds passo = std::chrono::milliseconds(5)) noexcept;
  // Ends the thread; what is still held is not answered.
  ~respostas_adiadas();
  respostas_adiadas(const respostas_adiadas&) = delete;
  respostas_adiadas& operator=(const respostas_adiadas&) = delete;

  // The process's own; its thread starts with the first held answer.
  static respostas_adiadas& do_processo() noexcept;

  // Holds `chamada` until `quando` (up to `passo` later); false, nothing
  // held, without memory or a thread for it, and the caller answers at once.
  bool adiar(void* chamada, resposta responder, relogio::time_point quando) noexcept;

  // Answers every one held now: for a stop, which should not wait for
  // their pace.
  void responder_todas() noexcept;

  // Answers `chamada` now, woken; nothing when it is not held (answered
  // already, or being answered).
  void adiantar(const void* chamada) noexcept;

  // How many are held, those being answered now included.
  std::size_t pendentes() const;

 private:
  struct pendente {
    void* chamada;
    resposta responder;
    bool acordada = false;
  };
  using fila = std::multimap<relogio::time_point, pendente>;

  bool iniciar() noexcept;
  void executar() noexcept;

  const std::chrono::milliseconds passo_;
  mutable std::mutex mutex_;
  std::condition_variable mudou_;
  fila fila_;
  // When the thread wakes next, while it sleeps on a held answer.
  relogio::time_point despertar_ = relogio::time_point::max();
  // Taken out of the queue by the thread that answers them, not yet done.
  std::size_t respondendo_ = 0;
  bool encerrar_ = false;
  std::thread thread_;
};

}  // namespace tovra::app::grpc
