#pragma once

#include <memory>

#include "velk/core/expected.h"
#include "velk/io/context/runner.h"
#include "velk/network/ipv4.h"

namespace tovra::app::kanten {

namespace detail {
struct estado_servidor;
}

// The kanten listening socket. Accepted connections go through the
// handshake and the receive cycle on the runner; a failed accept is logged
// and accepting goes on until `fechar`.
class server {
 public:
  using endpoint = velk::network::v8::endpoint<velk::network::v8::ipv4_protocol::address>;

  static velk::core::v6::expected<server> criar(velk::io::v6::context::runner& runner);

  server(server&& other) noexcept = default;
  server& operator=(server&& other) noexcept = default;
  ~server();

  velk::core::v6::expected<void> escutar(const endpoint& onde);
  velk::core::v6::expected<void> fechar();
  velk::core::v6::expected<void> aceitar();

  // Where the socket is bound (the port the system chose for port 0).
  velk::core::v6::expected<endpoint> endereco_local() const;

 private:
  explicit server(std::shared_ptr<detail::estado_servidor> estado) noexcept : estado_(std::move(estado)) {}
  std::shared_ptr<detail::estado_servidor> estado_;
};

}  // namespace tovra::app::kanten
