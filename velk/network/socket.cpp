#include "velk/network/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "velk/network/ipv4.h"

namespace velk::network::v8 {

namespace core = velk::core::v6;
using detail::linux_api::socket;
using kind = error::socket_operation::kind;

namespace {

std::string system_text(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (" + std::to_string(code) + ")";
}

constexpr std::size_t kinds = static_cast<std::size_t>(kind::option) + 1;

template <int Code, std::size_t... K>
std::array<error::socket_operation, kinds> errors_of(std::index_sequence<K...>) {
  return {error::socket_operation(static_cast<kind>(K), Code)...};
}

// One value per kind for "would block" and for "no memory", never freed: an
// error over one needs no memory (see core::error::lasting).
core::error lasting_failure(kind k, int code) noexcept {
  static const auto again = errors_of<EAGAIN>(std::make_index_sequence<kinds>());
  static const auto no_memory = errors_of<ENOMEM>(std::make_index_sequence<kinds>());
  const auto i = static_cast<std::size_t>(k) < kinds ? static_cast<std::size_t>(k) : 0;
  return core::error::lasting((code == EAGAIN ? again : no_memory)[i]);
}

// A non-blocking socket says "would block" all the time, and a socket call
// may fail while the heap is exhausted: neither error needs memory, the
// second one standing in with ENOMEM for the number it could not tell.
core::error failure(kind k, int code) noexcept {
  if (code == EAGAIN || code == EWOULDBLOCK) return lasting_failure(k, EAGAIN);
  try {
    return error::socket_operation(k, code);
  } catch (...) {
    return lasting_failure(k, ENOMEM);
  }
}

core::error failure(kind k) noexcept { return failure(k, errno); }

const char* kind_text(kind k) {
  switch (k) {
    case kind::create:
      return "criar o socket";
    case kind::non_block:
      return "alterar o modo não bloqueante do socket";
    case kind::bind:
      return "associar o socket ao endereço";
    case kind::listen:
      return "escutar no socket";
    case kind::accept:
      return "aceitar conexão no socket";
    case kind::send:
      return "enviar dados pelo socket";
    case kind::receive:
      return "receber dados pelo socket";
    case kind::shutdown:
      return "executar o shutdown do socket";
    case kind::close:
      return "fechar o socket";
    case kind::connect:
      return "conectar o socket";
    case kind::address:
      return "obter o endereço do socket";
    case kind::option:
      return "alterar opção do socket";
  }
  return "operar o socket";
}

sockaddr_in to_native(const endpoint<ipv4_protocol::address>& where) {
  sockaddr_in native{};
  native.sin_family = AF_INET;
  native.sin_port = htons(where.port);
  native.sin_addr.s_addr = htonl(where.address.get_value());
  return native;
}

}  // namespace

namespace error {

std::string socket_operation::message() const {
  return std::string("Erro ao ") + kind_text(kind_) + ": " + system_text(system_error_);
}

std::string socket_status::message() const {
  switch (code_) {
    case 0:
      return "O socket foi fechado";
    case 1:
      return "O socket foi desconectado";
  }
  return "Estado de socket desconhecido: " + std::to_string(code_);
}

bool is_try_again_error(const core::error& e) noexcept {
  const auto* op = e.get_if<socket_operation>();
  if (!op) return false;
  const int code = op->get_system_error();
  return code == EAGAIN || code == EWOULDBLOCK || code == EINTR;
}

bool is_resource_exhausted_error(const core::error& e) noexcept {
  const auto* op = e.get_if<socket_operation>();
  if (!op) return false;
  const int code = op->get_system_error();
  return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

}  // namespace error

namespace detail::linux_api {

socket::socket(socket&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

socket& socket::operator=(socket&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

socket::~socket() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int socket::release() noexcept { return std::exchange(descriptor_, -1); }

core::expected<void> socket::set_non_block_value(bool value) noexcept {
  int flags = ::fcntl(descriptor_, F_GETFL, 0);
  if (flags < 0) return failure(kind::non_block);
  flags = value ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(descriptor_, F_SETFL, flags) < 0) return failure(kind::non_block);
  return {};
}

core::expected<void> api_socket_listen(socket& s, int backlog) noexcept {
  if (::listen(s.get_descriptor(), backlog) != 0) return failure(kind::listen);
  return {};
}

core::expected<socket> api_socket_accept(socket& s) noexcept {
  int descriptor = ::accept4(s.get_descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
  if (descriptor < 0) return failure(kind::accept);
  return socket(descriptor);
}

core::expected<void> api_socket_shutdown_read(socket& s) noexcept {
  if (::shutdown(s.get_descriptor(), SHUT_RD) != 0) return failure(kind::shutdown);
  return {};
}

core::expected<void> api_socket_shutdown_write(socket& s) noexcept {
  if (::shutdown(s.get_descriptor(), SHUT_WR) != 0) return failure(kind::shutdown);
  return {};
}

core::expected<void> api_socket_close(socket& s) noexcept {
  int descriptor = s.release();
  if (descriptor < 0) return failure(kind::close, EBADF);
  if (::close(descriptor) != 0) return failure(kind::close);
  return {};
}

}  // namespace detail::linux_api

namespace ipv4_protocol {

std::string address::to_string() const {
  return std::to_string(value_ >> 24) + "." + std::to_string((value_ >> 16) & 0xff) + "." +
         std::to_string((value_ >> 8) & 0xff) + "." + std::to_string(value_ & 0xff);
}

core::expected<void> bind_endpoint(socket& s, const endpoint<address>& where) noexcept {
  auto native = to_native(where);
  if (::bind(s.get_descriptor(), reinterpret_cast<const sockaddr*>(&native), sizeof native) != 0) {
    return failure(kind::bind);
  }
  return {};
}

core::expected<void> connect_endpoint(socket& s, const endpoint<address>& where) noexcept {
  auto native = to_native(where);
  if (::connect(s.get_descriptor(), reinterpret_cast<const sockaddr*>(&native), sizeof native) != 0) {
    return failure(kind::connect);
  }
  return {};
}

core::expected<endpoint<address>> local_endpoint(const socket& s) noexcept {
  sockaddr_in native{};
  socklen_t length = sizeof native;
  if (::getsockname(s.get_descriptor(), reinterpret_cast<sockaddr*>(&native), &length) != 0) {
    return failure(kind::address);
  }
  return endpoint<address>{address(ntohl(native.sin_addr.s_addr)), ntohs(native.sin_port)};
}

core::expected<std::size_t> send_message(socket& s, const void* data, std::size_t size) noexcept {
  ssize_t sent;
  do {
    sent = ::send(s.get_descriptor(), data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return failure(kind::send);
  return static_cast<std::size_t>(sent);
}

core::expected<std::size_t> receive_message(socket& s, void* data, std::size_t size) noexcept {
  ssize_t received;
  do {
    received = ::recv(s.get_descriptor(), data, size, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return failure(kind::receive);
  return static_cast<std::size_t>(received);
}

}  // namespace ipv4_protocol

core::expected<socket> tcp_ipv4_protocol::create() noexcept {
  int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (descriptor < 0) return failure(kind::create);
  socket s(descriptor);
  int one = 1;
  if (::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return failure(kind::option);
  return s;
}

}  // namespace velk::network::v8
