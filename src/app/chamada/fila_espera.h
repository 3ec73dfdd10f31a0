#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace tovra::app::chamada {

// Threads waiting for what other threads give back (a turn on the
// processors, a database session), served in the order they began to wait:
// what comes back goes to the first of them, woken alone, never to a thread
// that asks later. `Carga` is what is handed over with the turn. Every
// member runs under the owner's mutex, which also guards the owner's counts
// and what a place carries.
template <class Carga>
class fila_espera {
 public:
  // One waiting thread's place; it lives on that thread's stack.
  struct lugar {
    std::condition_variable cv;
    bool servido = false;
    Carga carga{};
    lugar* anterior = nullptr;
    lugar* proximo = nullptr;
  };

  using relogio = std::chrono::steady_clock;

  bool vazia() const noexcept { return primeiro_ == nullptr; }
  // The first waiter, still waiting; null when nobody waits.
  const lugar* primeiro() const noexcept { return primeiro_; }
  std::size_t tamanho() const noexcept { return tamanho_; }

  // The first waiter leaves the queue, served; the caller fills its carga
  // and wakes it (acordar) before it lets go of the mutex. Null when nobody
  // waits.
  lugar* servir() noexcept {
    lugar* l = primeiro_;
    if (l == nullptr) return nullptr;
    tirar(*l);
    l->servido = true;
    return l;
  }

  // Under the mutex: once the mutex goes, the place may go with its thread.
  static void acordar(lugar& l) noexcept { l.cv.notify_one(); }

  // Waits at the end of the queue, `trava` held on entry and on return,
  // until `l` is served or the wait ends: `fim` passed, or `continuar`
  // (asked without the mutex every `olhar`) said no; a place not served
  // leaves the queue then. True when served.
  template <class Continuar>
  bool aguardar(std::unique_lock<std::mutex>& trava, lugar& l, std::optional<relogio::time_point> fim,
                std::chrono::milliseconds olhar, Continuar&& continuar) {
    entrar(l);
    while (!l.servido) {
      const auto agora = relogio::now();
      if (fim && agora >= *fim) break;
      auto ate = agora + olhar;
      if (fim && *fim < ate) ate = *fim;
      l.cv.wait_until(trava, ate);
      if (l.servido) return true;
      if (relogio::now() < ate) continue;
      trava.unlock();
      const bool segue = continuar();
      trava.lock();
      if (!segue && !l.servido) break;
    }
    if (l.servido) return true;
    tirar(l);
    return false;
  }

  // Waits as above with no end but being served.
  void aguardar(std::unique_lock<std::mutex>& trava, lugar& l) {
    entrar(l);
    l.cv.wait(trava, [&l] { return l.servido; });
  }

 private:
  void entrar(lugar& l) noexcept {
    l.servido = false;
    l.proximo = nullptr;
    l.anterior = ultimo_;
    if (ultimo_ != nullptr)
      ultimo_->proximo = &l;
    else
      primeiro_ = &l;
    ultimo_ = &l;
    ++tamanho_;
  }

  void tirar(lugar& l) noexcept {
    if (l.anterior != nullptr)
      l.anterior->proximo = l.proximo;
    else
      primeiro_ = l.proximo;
    if (l.proximo != nullptr)
      l.proximo->anterior = l.anterior;
    else
      ultimo_ = l.anterior;
    l.anterior = l.proximo = nullptr;
    --tamanho_;
  }

  lugar* primeiro_ = nullptr;
  lugar* ultimo_ = nullptr;
  std::size_t tamanho_ = 0;
};

}  // namespace tovra::app::chamada
