// How the double meets new connections: taken, refused or dropped, and the
// TLS handshakes it holds, as a slow, unreachable or overloaded authority
// does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

namespace {

// A socket on 127.0.0.1 that shares its port with the double's others.
int socket_compartilhado(int porta) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int um = 1;
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock >= 0 && setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um) == 0 &&
      setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &um, sizeof um) == 0 &&
      ::bind(sock, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0)
    return sock;
  if (sock >= 0) ::close(sock);
  return -1;
}

// A connection to the port, made within a moment; -1 when its SYN went
// unanswered.
int conectar_logo(int porta) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock < 0) return -1;
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int erro = 0;
  socklen_t tamanho = sizeof erro;
  pollfd p{sock, POLLOUT, 0};
  const int r = ::connect(sock, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco);
  if ((r == 0 || (errno == EINPROGRESS && ::poll(&p, 1, 200) == 1)) &&
      getsockopt(sock, SOL_SOCKET, SO_ERROR, &erro, &tamanho) == 0 && erro == 0)
    return sock;
  ::close(sock);
  return -1;
}

}  // namespace

void sefaz_double::estado::preparar_escuta(int sock) {
  httplib::default_socket_options(sock);
  // Shared with the socket that keeps the port while nothing listens.
  const int um = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &um, sizeof um);
  // The accepted sockets take the listener's linger: a close resets.
  if (op.fechar_com_reset) {
    linger l{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  escuta = sock;
}

// In place of the double's listener, one that never accepts, its queue
// filled with connections of the double's own: the kernel drops every SYN
// that comes to a full queue, answering nothing, as an overloaded server's
// does, and no privilege is needed for it.
void sefaz_double::estado::encher_fila(int porta) {
  fila_cheia = socket_compartilhado(porta);
  if (fila_cheia < 0 || ::listen(fila_cheia, 1) != 0)
    throw std::runtime_error("sefaz double: cannot listen to drop connections");
  for (int i = 0; i < 16; ++i) {
    const int ocupante = conectar_logo(porta);
    if (ocupante < 0) return;
    ocupantes.push_back(ocupante);
  }
  throw std::runtime_error("sefaz double: cannot fill the listen queue");
}

void sefaz_double::estado::esvaziar_fila() {
  for (const int o : ocupantes) ::close(o);
  ocupantes.clear();
  if (fila_cheia >= 0) ::close(fila_cheia);
  fila_cheia = -1;
}

int sefaz_double::estado::segurar(SSL* ssl, int*, void* dados) {
  auto* e = static_cast<estado*>(dados);
  std::chrono::milliseconds tempo{0};
  {
    std::lock_guard<std::mutex> lock(e->mutex);
    tempo = e->retencao_handshake;
    if (tempo.count() > 0) ++e->handshakes_segurados;
  }
  if (tempo.count() > 0)
    e->esperar(
        SSL_get_fd(ssl), std::chrono::steady_clock::now() + tempo, [e] { return e->retencao_handshake.count() == 0; },
        false);
  return SSL_CLIENT_HELLO_SUCCESS;
}

void sefaz_double::escutar(int porta) {
  estado& e = *estado_;
  e.http = estado::montar_servidor(estado_);
  const int ligada =
      porta > 0 ? (e.http->bind_to_port("127.0.0.1", porta) ? porta : -1) : e.http->bind_to_any_port("127.0.0.1");
  if (ligada <= 0) throw std::runtime_error("sefaz double: cannot bind");
  porta_ = ligada;
  // The listener's backlog is a handful of connections, so that hundreds of
  // clients connecting at once would wait a second or more for their SYN to
  // be taken again; listening again sets a longer one.
  int escutando = 0;
  socklen_t tamanho = sizeof escutando;
  if (e.escuta < 0 || getsockopt(e.escuta, SOL_SOCKET, SO_ACCEPTCONN, &escutando, &tamanho) != 0 || escutando != 1 ||
      ::listen(e.escuta, SOMAXCONN) != 0)
    throw std::runtime_error("sefaz double: cannot set the listening backlog");
  // Bound, never listening: while no listener is open the port stays the
  // double's, and a connect to it is refused.
  if (e.reserva_porta < 0) e.reserva_porta = socket_compartilhado(porta_);
  if (e.reserva_porta < 0) throw std::runtime_error("sefaz double: cannot keep the port");
  auto st = estado_;
  thread_ = std::thread([st] {
    st->registrar_thread();
    st->http->listen_after_bind();
    st->encerrar_thread();
  });
  while (!e.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void sefaz_double::definir_conexoes(conexoes modo) {
  std::lock_guard<std::mutex> trava(mutex_conexoes_);
  estado& e = *estado_;
  const conexoes antes = e.modo_conexoes;
  if (modo == antes) return;
  e.modo_conexoes = modo;
  if (antes == conexoes::aceitas) {
    // The connections it took stay open; its thread ends with them.
    e.http->stop();
    e.encerrados.emplace_back(std::move(e.http), std::move(thread_));
    e.escuta = -1;
  }
  if (antes == conexoes::descartadas) e.esvaziar_fila();
  if (modo == conexoes::descartadas) e.encher_fila(porta_);
  if (modo == conexoes::aceitas) escutar(porta_);
}

void sefaz_double::segurar_handshake(std::chrono::milliseconds tempo) {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->retencao_handshake = tempo;
  estado_->despertar();
}

int sefaz_double::handshakes_segurados() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->handshakes_segurados;
}

int sefaz_double::handshakes_em_espera() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->handshakes_em_espera;
}

}  // namespace tovra::test::sefaz
