#pragma once

#include <chrono>
#include <optional>

namespace tovra::app::chamada {

// The client of a call, as its front end sees it.
class cliente {
 public:
  virtual ~cliente() = default;
  // Whether the client is still there (a gRPC call not cancelled, a kanten
  // connection open); its deadline is the call's (escopo).
  virtual bool aguardando() const noexcept = 0;
};

// The call a front end runs on this thread, from the start of its work to
// its answer: its client, the client's deadline (the largest time point
// when it set none), and whether an exchange of it has gone out to the tax
// authority. From that exchange on the call stores what the authority says,
// whatever its client does.
class escopo {
 public:
  explicit escopo(const cliente& c,
                  std::chrono::system_clock::time_point prazo = std::chrono::system_clock::time_point::max()) noexcept;
  ~escopo();
  escopo(const escopo&) = delete;
  escopo& operator=(const escopo&) = delete;

 private:
  const cliente* cliente_anterior_;
  std::optional<std::chrono::steady_clock::time_point> prazo_anterior_;
  bool enviou_anterior_;
};

// False only on a thread that runs a front end's call whose client has gone
// or whose deadline has passed; the cancellation daemon and other work of
// the server's own always go on.
bool cliente_aguardando() noexcept;

// The client's deadline for the thread's call before its first exchange
// went out, which bounds the connection of that exchange. Nothing once an
// exchange went out, since the call then stores what the authority answered
// whatever its client does, nor during a write it owes (gravacao_devida),
// nor for work of the server's own or a client that set no deadline.
std::optional<std::chrono::steady_clock::time_point> prazo_do_cliente() noexcept;

// How long the thread's call may wait for what it needs (a database
// session), and whether its client's going ends the wait sooner
// (`enquanto_cliente_aguarda`: the waiter asks cliente_aguardando now and
// then). A front end's call waits as long as its client does: until its
// deadline, or, without one (kanten), for the NF-e time-out of the settings
// from now, and while its client is there; once an exchange of it went out,
// or during a write it owes (gravacao_devida), it waits for the NF-e
// time-out whatever its client does. Work of the server's own, and a call
// with neither a deadline nor an NF-e time-out set, waits `padrao`.
struct espera {
  std::chrono::steady_clock::time_point fim;
  bool enquanto_cliente_aguarda = false;
};
espera prazo_de_espera(std::chrono::milliseconds padrao) noexcept;

// Whether an exchange of the thread's call went out, and the mark that one
// did: a byte of its request was written.
bool envio_feito() noexcept;
void marcar_envio() noexcept;

// While it lives, the thread's call waits for what it needs as one whose
// exchange went out: a write it owes whatever its client does (taking back
// what it stored for an exchange that never left) is not cut short by the
// client's deadline.
class gravacao_devida {
 public:
  gravacao_devida() noexcept;
  ~gravacao_devida();
  gravacao_devida(const gravacao_devida&) = delete;
  gravacao_devida& operator=(const gravacao_devida&) = delete;

 private:
  bool anterior_;
};

}  // namespace tovra::app::chamada
