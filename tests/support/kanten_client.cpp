#include "support/kanten_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tovra::test {

std::optional<kanten_client> kanten_client::conectar(std::uint16_t porta) {
  int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (d < 0) return std::nullopt;
  kanten_client c(d);
  if (!c.conectar_socket(porta)) return std::nullopt;
  return c;
}

bool kanten_client::conectar_socket(std::uint16_t porta) {
  sockaddr_in onde{};
  onde.sin_family = AF_INET;
  onde.sin_port = htons(porta);
  onde.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(descritor_, reinterpret_cast<sockaddr*>(&onde), sizeof onde) != 0) return false;
  int um = 1;
  ::setsockopt(descritor_, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
  return true;
}

kanten_client::kanten_client(kanten_client&& other) noexcept : descritor_(std::exchange(other.descritor_, -1)) {}

kanten_client& kanten_client::operator=(kanten_client&& other) noexcept {
  if (this != &other) {
    if (descritor_ >= 0) ::close(descritor_);
    descritor_ = std::exchange(other.descritor_, -1);
  }
  return *this;
}

kanten_client::~kanten_client() {
  if (descritor_ >= 0) ::close(descritor_);
}

bool kanten_client::enviar(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(descritor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string kanten_client::ler(std::size_t n, milliseconds limite) {
  std::string lido;
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (lido.size() < n) {
    auto resta = std::chrono::duration_cast<milliseconds>(fim - std::chrono::steady_clock::now()).count();
    if (resta <= 0) break;
    pollfd p{descritor_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(resta));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[65536];
    ssize_t k = ::recv(descritor_, buffer, std::min(sizeof buffer, n - lido.size()), 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    lido.append(buffer, static_cast<std::size_t>(k));
  }
  return lido;
}

bool kanten_client::fechado_pelo_servidor(milliseconds limite) {
  pollfd p{descritor_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(limite.count()));
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  char c;
  ssize_t k = ::recv(descritor_, &c, 1, 0);
  return k == 0 || (k < 0 && errno == ECONNRESET);
}

void kanten_client::resetar() {
  linger l{1, 0};
  ::setsockopt(descritor_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(descritor_);
  descritor_ = -1;
}

bool kanten_client::handshake(std::uint16_t versao, std::string_view linha) {
  if (!enviar(linha)) return false;
  const std::string resposta = ler(57);
  if (resposta.size() != 57 || resposta.compare(0, 17, "000-TOVRA_2.13.1 ") != 0) return false;
  if (ler(6) != pacote(1, "")) return false;
  if (!enviar(pacote(3, u16(versao)))) return false;
  return ler(8) == pacote(3, u16(0));
}

std::optional<std::pair<std::uint16_t, std::string>> kanten_client::ler_mensagem(milliseconds limite) {
  const std::string cabecalhos = ler(12, limite);
  if (cabecalhos.size() != 12) return std::nullopt;
  auto u32_de = [](const std::string& s, std::size_t i) {
    return (std::uint32_t(std::uint8_t(s[i])) << 24) | (std::uint32_t(std::uint8_t(s[i + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[i + 2])) << 8) | std::uint32_t(std::uint8_t(s[i + 3]));
  };
  const std::uint32_t tamanho = u32_de(cabecalhos, 6);
  if (u32_de(cabecalhos, 0) != tamanho + 6 || cabecalhos[4] != 0 || cabecalhos[5] != 3) return std::nullopt;
  const auto tipo = static_cast<std::uint16_t>((std::uint8_t(cabecalhos[10]) << 8) | std::uint8_t(cabecalhos[11]));
  std::string corpo = ler(tamanho, limite);
  if (corpo.size() != tamanho) return std::nullopt;
  return std::make_pair(tipo, std::move(corpo));
}

std::string kanten_client::u16(std::uint16_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

std::string kanten_client::u32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xff),
                     static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}

std::string kanten_client::pacote(std::uint16_t tipo, std::string_view carga) {
  return u32(static_cast<std::uint32_t>(carga.size())) + u16(tipo) + std::string(carga);
}

std::string kanten_client::mensagem(std::uint16_t tipo, std::string_view corpo) {
  return u32(static_cast<std::uint32_t>(corpo.size())) + u16(tipo) + std::string(corpo);
}

}  // namespace tovra::test
