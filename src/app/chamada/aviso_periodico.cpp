#include "app/chamada/aviso_periodico.h"

#include <condition_variable>
#include <thread>

namespace tovra::app::chamada {

namespace detail {

// The summaries with a count waiting, and the thread that writes each once
// its window is over. It holds its lock only to link, unlink and pick; a
// summary's own lock only while it takes the count.
class escritor_de_avisos {
 public:
  using relogio = aviso_agendado::relogio;

  static escritor_de_avisos& instancia() {
    // Never destroyed: a summary may still leave it while the process ends.
    static auto* const e = new escritor_de_avisos();
    return *e;
  }

  void iniciar() {
    const std::lock_guard<std::mutex> trava_inicio(inicio_);
    if (thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> trava(mutex_);
      parando_ = false;
    }
    thread_ = std::thread([this] { executar(); });
  }

  void parar() noexcept {
    const std::lock_guard<std::mutex> trava_inicio(inicio_);
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> trava(mutex_);
      parando_ = true;
    }
    acordar_.notify_all();
    thread_.join();
  }

  // Once the stop has begun, a count waits for the next refusal: the calls
  // have ended by then.
  void agendar(aviso_agendado& a, relogio::time_point vence) noexcept {
    {
      const std::lock_guard<std::mutex> trava(mutex_);
      if (parando_ || a.agendado_) return;
      ligar(a, vence);
    }
    acordar_.notify_one();
  }

  // Unlinked once the writer is done with it: a writer in the middle of
  // its line links it again when its window is not over yet.
  void retirar(aviso_agendado& a) noexcept {
    std::unique_lock<std::mutex> trava(mutex_);
    livre_.wait(trava, [&] { return atual_ != &a; });
    desligar(a);
  }

 private:
  escritor_de_avisos() = default;

  void ligar(aviso_agendado& a, relogio::time_point vence) noexcept {
    a.vence_ = vence;
    a.agendado_ = true;
    a.proximo_ = primeiro_;
    primeiro_ = &a;
  }

  // The list is short (a few summaries, one per endpoint at most): it is
  // walked.
  void desligar(aviso_agendado& a) noexcept {
    if (!a.agendado_) return;
    for (aviso_agendado** p = &primeiro_; *p != nullptr; p = &(*p)->proximo_) {
      if (*p == &a) {
        *p = a.proximo_;
        break;
      }
    }
    a.proximo_ = nullptr;
    a.agendado_ = false;
  }

  void executar() noexcept {
    std::unique_lock<std::mutex> trava(mutex_);
    for (;;) {
      const auto agora = relogio::now();
      aviso_agendado* devido = nullptr;
      std::optional<relogio::time_point> proximo;
      for (aviso_agendado* a = primeiro_; a != nullptr; a = a->proximo_) {
        if (parando_ || a->vence_ <= agora) {
          devido = a;
          break;
        }
        if (!proximo || a->vence_ < *proximo) proximo = a->vence_;
      }
      if (devido != nullptr) {
        desligar(*devido);
        atual_ = devido;
        const bool tudo = parando_;
        trava.unlock();
        const auto vence = devido->escrever_vencido(agora, tudo);
        trava.lock();
        // Linked again before it is let go: once let go, it may be gone.
        if (vence && !parando_ && !devido->agendado_) ligar(*devido, *vence);
        atual_ = nullptr;
        livre_.notify_all();
        continue;
      }
      if (parando_) return;
      if (proximo)
        acordar_.wait_until(trava, *proximo);
      else
        acordar_.wait(trava);
    }
  }

  std::mutex inicio_;
  std::mutex mutex_;
  std::condition_variable acordar_;
  std::condition_variable livre_;
  aviso_agendado* primeiro_ = nullptr;
  // The summary being written, outside the lock.
  aviso_agendado* atual_ = nullptr;
  bool parando_ = false;
  std::thread thread_;
};

}  // namespace detail

std::optional<std::size_t> aviso_agendado::contar(relogio::time_point agora) noexcept {
  ++contados_;
  if (!ultimo_ || agora - *ultimo_ >= pausa_) {
    ultimo_ = agora;
    return std::exchange(contados_, 0);
  }
  // The window's first one counted: the writer comes at its end.
  if (contados_ == 1) detail::escritor_de_avisos::instancia().agendar(*this, *ultimo_ + pausa_);
  return std::nullopt;
}

std::optional<std::size_t> aviso_agendado::vencido(relogio::time_point agora, bool tudo,
                                                   std::optional<relogio::time_point>& vence) noexcept {
  if (contados_ == 0) return std::nullopt;
  if (!tudo && ultimo_ && agora - *ultimo_ < pausa_) {
    vence = *ultimo_ + pausa_;
    return std::nullopt;
  }
  ultimo_ = agora;
  return std::exchange(contados_, 0);
}

void aviso_agendado::retirar() noexcept { detail::escritor_de_avisos::instancia().retirar(*this); }

void iniciar_avisos_periodicos() { detail::escritor_de_avisos::instancia().iniciar(); }

void parar_avisos_periodicos() noexcept { detail::escritor_de_avisos::instancia().parar(); }

}  // namespace tovra::app::chamada
