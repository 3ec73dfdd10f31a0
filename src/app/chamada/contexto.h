#pragma once

namespace tovra::app::chamada {

// The client of a call, as its front end sees it.
class cliente {
 public:
  virtual ~cliente() = default;
  // Whether the client still waits for the answer.
  virtual bool aguardando() const noexcept = 0;
};

// The call a front end runs on this thread, from the start of its work to
// its answer: its client, and whether an exchange of it has gone out to the
// tax authority. From that exchange on the call stores what the authority
// says, whatever its client does.
class escopo {
 public:
  explicit escopo(const cliente& c) noexcept;
  ~escopo();
  escopo(const escopo&) = delete;
  escopo& operator=(const escopo&) = delete;

 private:
  const cliente* cliente_anterior_;
  bool enviou_anterior_;
};

// False only on a thread that runs a front end's call whose client has gone;
// the cancellation daemon and other work of the server's own always go on.
bool cliente_aguardando() noexcept;

// Whether an exchange of the thread's call went out, and the mark that one did.
bool envio_feito() noexcept;
void marcar_envio() noexcept;

}  // namespace tovra::app::chamada
