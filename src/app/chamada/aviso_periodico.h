#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

namespace tovra::app::chamada {

namespace detail {
class escritor_de_avisos;
}

// The summary line of refusals (or failures) that may come by the thousand
// a second: the first after a quiet spell writes its line at once, those
// within `pausa` of a line are only counted, and the count of such a window
// is written once the window is over, by the refusal that comes after it or
// else by the writer of due summaries (iniciar_avisos_periodicos) a moment
// after its end; the writer's stop writes whatever is still counted. So a
// line comes at most once per `pausa`, and none is later than that.
//
// A refusal takes only the summary's own lock, and that only to count; the
// line is written outside it.
class aviso_agendado {
 public:
  using relogio = std::chrono::steady_clock;

  aviso_agendado(const aviso_agendado&) = delete;
  aviso_agendado& operator=(const aviso_agendado&) = delete;

 protected:
  explicit aviso_agendado(relogio::duration pausa) noexcept : pausa_(pausa) {}
  ~aviso_agendado() = default;

  // Counts one refusal, with `mutex_` held: the count to write now when the
  // window is over; nothing otherwise, the writer then told when it ends.
  std::optional<std::size_t> contar(relogio::time_point agora) noexcept;
  // With `mutex_` held, the count the writer is to write at `agora`: that of
  // a window that is over, or whatever is counted when `tudo`. Nothing when
  // none is counted; nothing, and `vence` set to the window's end, when it
  // is not over yet.
  std::optional<std::size_t> vencido(relogio::time_point agora, bool tudo,
                                     std::optional<relogio::time_point>& vence) noexcept;
  // Gives a count taken for a line that could not be written back, with
  // `mutex_` held.
  void devolver(std::size_t contadas) noexcept { contados_ += contadas; }
  // Leaves the writer, waiting for it to be done with this summary.
  void retirar() noexcept;

  std::mutex mutex_;

 private:
  friend class detail::escritor_de_avisos;

  // Writes the count due at `agora` (vencido), outside `mutex_`: the end of
  // the window when it is not over yet, for the writer to come back then.
  virtual std::optional<relogio::time_point> escrever_vencido(relogio::time_point agora, bool tudo) noexcept = 0;

  const relogio::duration pausa_;
  std::optional<relogio::time_point> ultimo_;
  std::size_t contados_ = 0;
  // The writer's, under its own lock: the summaries with a count waiting.
  aviso_agendado* proximo_ = nullptr;
  bool agendado_ = false;
  relogio::time_point vence_{};
};

// A summary whose line tells the latest refusal: `Recusa` holds what the line
// names (a bound, an address, an error) and writes it with the count,
// `void escrever(std::size_t contadas) const`.
template <class Recusa>
class aviso_periodico final : public aviso_agendado {
 public:
  explicit aviso_periodico(relogio::duration pausa = std::chrono::seconds(10)) noexcept : aviso_agendado(pausa) {}
  // What is still counted is written.
  ~aviso_periodico() {
    retirar();
    (void)escrever_vencido(relogio::now(), true);
  }

  // Counts the refusal `r`, and writes its line when it is due.
  void contar(const Recusa& r) noexcept {
    std::unique_lock<std::mutex> trava(mutex_);
    try {
      ultima_ = r;
    } catch (...) {
      // The line names the refusal before.
    }
    const auto devidas = aviso_agendado::contar(relogio::now());
    trava.unlock();
    if (devidas) escrever(r, *devidas);
  }

 private:
  static void escrever(const Recusa& r, std::size_t contadas) noexcept {
    try {
      r.escrever(contadas);
    } catch (...) {
      // A line where memory allows one: none is worth a refusal's failure.
    }
  }

  std::optional<relogio::time_point> escrever_vencido(relogio::time_point agora, bool tudo) noexcept override {
    std::optional<relogio::time_point> vence;
    std::optional<Recusa> ultima;
    std::unique_lock<std::mutex> trava(mutex_);
    const auto devidas = vencido(agora, tudo, vence);
    if (!devidas) return vence;
    try {
      ultima.emplace(ultima_);
    } catch (...) {
      // Without the memory to copy the line's details, the count waits for
      // the next refusal or the writer's next pass.
      devolver(*devidas);
      return agora + std::chrono::seconds(1);
    }
    trava.unlock();
    escrever(*ultima, *devidas);
    return std::nullopt;
  }

  Recusa ultima_{};
};

// The writer of the due summaries of the whole process: a thread of its own,
// started with the server and stopped at its orderly stop, once the calls
// have ended, writing what is still counted. Harmless when repeated; while
// it does not run, a window's count waits for the next refusal. iniciar
// throws std::system_error when no thread can be made.
void iniciar_avisos_periodicos();
void parar_avisos_periodicos() noexcept;

}  // namespace tovra::app::chamada
