#pragma once

#include "velk/core/expected.h"
#include "velk/network/error.h"

namespace velk::network::v8::detail::linux_api {

// Owns one socket descriptor; closes it on destruction unless closed before.
class socket {
 public:
  socket() noexcept = default;
  explicit socket(int descriptor) noexcept : descriptor_(descriptor) {}
  socket(const socket&) = delete;
  socket& operator=(const socket&) = delete;
  socket(socket&& other) noexcept;
  socket& operator=(socket&& other) noexcept;
  ~socket();

  int get_descriptor() const noexcept { return descriptor_; }
  bool is_open() const noexcept { return descriptor_ >= 0; }
  // Gives up ownership without closing.
  int release() noexcept;

  core::v6::expected<void> set_non_block_value(bool value) noexcept;

 private:
  int descriptor_ = -1;
};

core::v6::expected<void> api_socket_listen(socket& s, int backlog) noexcept;
// One accept; the new socket is blocking unless made otherwise.
core::v6::expected<socket> api_socket_accept(socket& s) noexcept;
core::v6::expected<void> api_socket_shutdown_read(socket& s) noexcept;
core::v6::expected<void> api_socket_shutdown_write(socket& s) noexcept;
// Closes the descriptor; the socket holds none afterwards, whatever the outcome.
core::v6::expected<void> api_socket_close(socket& s) noexcept;

}  // namespace velk::network::v8::detail::linux_api
