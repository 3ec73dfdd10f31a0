#include "connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tovra::test {

namespace {

bool enviar_tudo(int fd, const char* dados, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::send(fd, dados, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    dados += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

connect_proxy::connect_proxy() {
  escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (escuta_ < 0 || ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(escuta_, 8) != 0 ||
      ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    throw std::runtime_error("connect_proxy: cannot listen");
  porta_ = ntohs(a.sin_port);
  thread_ = std::thread([this] {
    while (!parar_) {
      pollfd p{escuta_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int cliente = ::accept(escuta_, nullptr, nullptr);
      if (cliente < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      tuneis_.emplace_back([this, cliente] { atender(cliente); });
    }
  });
}

connect_proxy::~connect_proxy() {
  parar_ = true;
  thread_.join();
  for (auto& t : tuneis_) t.join();
  ::close(escuta_);
}

std::vector<std::string> connect_proxy::alvos() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return alvos_;
}

void connect_proxy::atender(int cliente) {
  std::string pedido;
  char buf[4096];
  while (pedido.find("\r\n\r\n") == std::string::npos && pedido.size() < 8192) {
    ssize_t r = ::recv(cliente, buf, sizeof buf, 0);
    if (r <= 0) {
      ::close(cliente);
      return;
    }
    pedido.append(buf, static_cast<std::size_t>(r));
  }
  std::string linha = pedido.substr(0, pedido.find("\r\n"));
  std::string alvo;
  if (linha.rfind("CONNECT ", 0) == 0) alvo = linha.substr(8, linha.find(' ', 8) - 8);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    alvos_.push_back(alvo);
  }
  auto dois_pontos = alvo.rfind(':');
  std::string host = dois_pontos == std::string::npos ? "" : alvo.substr(0, dois_pontos);
  int destino = -1;
  if (host == "127.0.0.1" || host == "localhost") {
    destino = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(std::stoi(alvo.substr(dois_pontos + 1))));
    if (::connect(destino, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(destino);
      destino = -1;
    }
  }
  if (destino < 0) {
    const char* recusa = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    enviar_tudo(cliente, recusa, std::char_traits<char>::length(recusa));
    ::close(cliente);
    return;
  }
  const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
  enviar_tudo(cliente, ok, std::char_traits<char>::length(ok));
  std::string resto = pedido.substr(pedido.find("\r\n\r\n") + 4);
  if (!resto.empty()) enviar_tudo(destino, resto.data(), resto.size());
  pollfd p[2] = {{cliente, POLLIN, 0}, {destino, POLLIN, 0}};
  while (!parar_) {
    if (::poll(p, 2, 50) < 0) break;
    bool fim = false;
    for (int i = 0; i < 2 && !fim; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t r = ::recv(p[i].fd, buf, sizeof buf, 0);
      fim = r <= 0 || !enviar_tudo(p[1 - i].fd, buf, static_cast<std::size_t>(r));
    }
    if (fim) break;
  }
  ::close(cliente);
  ::close(destino);
}

}  // namespace tovra::test
