#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovra::test {

// A relay on 127.0.0.1 in front of a MySQL server, for two network faults
// a client cannot tell from a refusal or from a slow server. Every session
// opened on its port goes on to the server unchanged until one is made:
// - armed, the next COMMIT a session sends reaches the server, the relay
//   waits for the server's answer and closes that session on both sides
//   without passing the answer on. The commit took effect; its client only
//   learns that the connection was lost.
// - frozen, the sessions open at that moment pass nothing more either way
//   while their sockets stay open (no FIN, no RST), as when the database's
//   host is powered off or the network parts; sessions opened later pass
//   as before.
// - reset, the sessions open at that moment are ended on both sides with
//   an RST (SO_LINGER 0, then close), as a NAT, a load balancer, a proxy
//   restarting or a node failing over behind a shared address does: the
//   server ends each session and rolls back its transaction, the client
//   meets the reset at its next exchange. Sessions opened later pass.
//
// Without `mysql` it relays any TCP stream (an HTTP/2 connection of a gRPC
// client), its bytes passed on as they come: only freezing and resetting
// apply.
class proxy_banco {
 public:
  // Listens at once; throws std::runtime_error when it cannot.
  proxy_banco(std::string host, unsigned int porta, bool mysql = true);
  ~proxy_banco();
  proxy_banco(const proxy_banco&) = delete;
  proxy_banco& operator=(const proxy_banco&) = delete;

  std::uint16_t porta() const noexcept { return porta_; }
  // Cuts the next COMMIT of any session, once.
  void cortar_no_proximo_commit() noexcept { armado_ = true; }
  // Cuts the next statement of any session whose text holds `trecho` (a
  // plain query, or a run of one prepared with such a text), once, as a
  // COMMIT is cut: the server ran it, its client only learns that the
  // connection was lost.
  void cortar_no_proximo(std::string trecho);
  // Statements cut so far (COMMITs and armed texts), each after the server
  // had answered it.
  int commits_cortados() const noexcept { return cortados_; }
  // Sessions accepted so far.
  std::size_t sessoes();
  // Freezes every session open now, until the relay is destroyed.
  void congelar_sessoes();
  // Frozen sessions on which either side sent something since (held, never
  // passed on), or which their client closed.
  int sessoes_retidas() const noexcept { return retidas_; }
  // Resets every session open now (not frozen); returns once each is reset.
  void reiniciar_sessoes();
  // Resets every session open then, once, right after the server's answer
  // to the next statement whose text holds `trecho` (a plain query, or a
  // run of a statement prepared with such a text) has been passed on: the
  // client's next statement meets the reset. Meant for statements without
  // rows, whose answer is one packet. For `recusa` after the reset, new
  // sessions are reset as soon as they are accepted, as by a relay that
  // is starting again.
  void reiniciar_depois_de(std::string trecho, std::chrono::milliseconds recusa = std::chrono::milliseconds::zero());
  // Sessions reset so far.
  int sessoes_reiniciadas() const noexcept { return reiniciadas_; }
  // Resets the armed text set off so far, each once its statement was
  // answered, however many sessions each ended (as many as were open).
  int reinicios_disparados() const noexcept { return disparados_; }

 private:
  // What a session's relay thread is told from outside it.
  struct sessao {
    // Written when the session is to be reset.
    int aviso[2] = {-1, -1};
    std::atomic<bool> encerrada{false};
  };

  void aceitar();
  void repassar(int cliente, int servidor, std::size_t indice, sessao& estado);
  // Marks every session open now for a reset and wakes their threads;
  // those whose threads still run.
  std::vector<sessao*> marcar_reinicio();
  // Whether `armado` and `texto` holds `trecho`; it is then disarmed (once).
  bool tomar(std::atomic<bool>& armado, const std::string& trecho, const std::string& texto);
  // The armed text, when `texto` holds it (taken: once).
  bool disparar(const std::string& texto);
  // The same for the text armed to be cut.
  bool cortar_texto(const std::string& texto);
  // Holds a frozen session until the relay is destroyed; `retida` when
  // something already waits on it.
  void reter(int cliente, int servidor, bool retida);

  std::string host_;
  unsigned int porta_servidor_;
  bool mysql_;
  int escuta_ = -1;
  int parada_[2] = {-1, -1};
  std::uint16_t porta_ = 0;
  std::atomic<bool> armado_{false};
  std::atomic<bool> corte_armado_{false};
  std::string trecho_corte_;
  std::atomic<int> cortados_{0};
  // Sessions with a lower index (their order of acceptance) are frozen.
  std::atomic<std::size_t> congeladas_{0};
  std::atomic<int> retidas_{0};
  // Sessions with a lower index are to be reset.
  std::atomic<std::size_t> reiniciar_ate_{0};
  std::atomic<int> reiniciadas_{0};
  std::atomic<int> disparados_{0};
  std::atomic<bool> reinicio_armado_{false};
  std::string trecho_;
  std::chrono::milliseconds recusa_{0};
  // Until when (steady clock) new sessions are refused.
  std::atomic<std::chrono::steady_clock::rep> recusar_ate_{0};
  std::mutex trava_;
  std::vector<std::thread> sessoes_;
  std::vector<std::unique_ptr<sessao>> estados_;
  std::thread aceitador_;
};

}  // namespace tovra::test
