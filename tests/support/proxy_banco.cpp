#include "support/proxy_banco.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovra::test {

namespace {

constexpr unsigned char com_query = 0x03;

int conectar(const std::string& host, unsigned int porta) {
  addrinfo dica{};
  dica.ai_family = AF_INET;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &dica, &lista) != 0 || lista == nullptr) return -1;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && ::connect(s, lista->ai_addr, lista->ai_addrlen) != 0) {
    ::close(s);
    ::freeaddrinfo(lista);
    return -1;
  }
  ::freeaddrinfo(lista);
  return s;
}

bool enviar_tudo(int s, const unsigned char* dados, std::size_t tamanho) {
  while (tamanho > 0) {
    const ssize_t n = ::send(s, dados, tamanho, MSG_NOSIGNAL);
    if (n <= 0) return false;
    dados += n;
    tamanho -= static_cast<std::size_t>(n);
  }
  return true;
}

// A client packet: 3 bytes of length, a sequence byte, the payload.
std::size_t tamanho_pacote(const std::vector<unsigned char>& b) {
  if (b.size() < 4) return 0;
  const std::size_t corpo = b[0] | (std::size_t{b[1]} << 8) | (std::size_t{b[2]} << 16);
  return b.size() >= 4 + corpo ? 4 + corpo : 0;
}

bool e_commit(const unsigned char* pacote, std::size_t tamanho) {
  if (tamanho < 5 || pacote[4] != com_query) return false;
  const std::string_view texto(reinterpret_cast<const char*>(pacote + 5), tamanho - 5);
  constexpr std::string_view commit = "COMMIT";
  return texto.size() == commit.size() && std::equal(texto.begin(), texto.end(), commit.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// Reads from the server until one whole packet (its answer) has arrived.
void esperar_resposta(int servidor) {
  std::vector<unsigned char> recebido;
  unsigned char bloco[4096];
  while (tamanho_pacote(recebido) == 0) {
    pollfd p{servidor, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return;
    const ssize_t n = ::recv(servidor, bloco, sizeof bloco, 0);
    if (n <= 0) return;
    recebido.insert(recebido.end(), bloco, bloco + n);
  }
}

}  // namespace

proxy_banco::proxy_banco(std::string host, unsigned int porta) : host_(std::move(host)), porta_servidor_(porta) {
  if (::pipe2(parada_, O_CLOEXEC) != 0) throw std::runtime_error("proxy_banco: pipe");
  escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof a;
  if (escuta_ < 0 || ::bind(escuta_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(escuta_, 16) != 0 || ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0) {
    throw std::runtime_error(std::string("proxy_banco: listen: ") + std::strerror(errno));
  }
  porta_ = ntohs(a.sin_port);
  aceitador_ = std::thread([this] { aceitar(); });
}

proxy_banco::~proxy_banco() {
  const char c = 0;
  [[maybe_unused]] const auto n = ::write(parada_[1], &c, 1);
  aceitador_.join();
  for (auto& t : sessoes_) t.join();
  ::close(escuta_);
  ::close(parada_[0]);
  ::close(parada_[1]);
}

void proxy_banco::aceitar() {
  for (;;) {
    pollfd p[2] = {{escuta_, POLLIN, 0}, {parada_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents != 0) return;
    if ((p[0].revents & POLLIN) == 0) continue;
    const int cliente = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (cliente < 0) continue;
    const int servidor = conectar(host_, porta_servidor_);
    if (servidor < 0) {
      ::close(cliente);
      continue;
    }
    std::lock_guard<std::mutex> g(trava_);
    const std::size_t indice = sessoes_.size();
    sessoes_.emplace_back([this, cliente, servidor, indice] { repassar(cliente, servidor, indice); });
  }
}

std::size_t proxy_banco::sessoes() {
  std::lock_guard<std::mutex> g(trava_);
  return sessoes_.size();
}

void proxy_banco::congelar_sessoes() {
  std::lock_guard<std::mutex> g(trava_);
  congeladas_ = sessoes_.size();
}

void proxy_banco::reter(int cliente, int servidor, bool retida) {
  // Nothing is read from a frozen session, so a socket with something
  // waiting stays readable: it is watched until the first sign only.
  while (!retida) {
    pollfd p[3] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}, {parada_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0 && errno != EINTR) return;
    if (p[2].revents != 0) return;
    retida = p[0].revents != 0 || p[1].revents != 0;
  }
  ++retidas_;
  pollfd parada{parada_[0], POLLIN, 0};
  while (::poll(&parada, 1, -1) < 0 && errno == EINTR) {
  }
}

// Server bytes go to the client as they come; client bytes go on whole
// packet by packet, so that an armed relay sees each COMMIT before the
// server does.
void proxy_banco::repassar(int cliente, int servidor, std::size_t indice) {
  std::vector<unsigned char> pendente;
  unsigned char bloco[16384];
  for (bool aberta = true; aberta;) {
    pollfd p[3] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}, {parada_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents != 0) break;
    if (indice < congeladas_) {
      reter(cliente, servidor, p[0].revents != 0 || p[1].revents != 0);
      break;
    }
    if (p[1].revents != 0) {
      const ssize_t n = ::recv(servidor, bloco, sizeof bloco, 0);
      if (n <= 0 || !enviar_tudo(cliente, bloco, static_cast<std::size_t>(n))) break;
    }
    if (p[0].revents != 0) {
      const ssize_t n = ::recv(cliente, bloco, sizeof bloco, 0);
      if (n <= 0) break;
      pendente.insert(pendente.end(), bloco, bloco + n);
      for (std::size_t t; aberta && (t = tamanho_pacote(pendente)) != 0;) {
        const bool cortar = e_commit(pendente.data(), t) && armado_.exchange(false);
        if (!enviar_tudo(servidor, pendente.data(), t)) aberta = false;
        pendente.erase(pendente.begin(), pendente.begin() + static_cast<std::ptrdiff_t>(t));
        if (cortar) {
          esperar_resposta(servidor);
          ++cortados_;
          aberta = false;
        }
      }
    }
  }
  ::shutdown(cliente, SHUT_RDWR);
  ::shutdown(servidor, SHUT_RDWR);
  ::close(cliente);
  ::close(servidor);
}

}  // namespace tovra::test
