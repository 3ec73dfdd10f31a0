#pragma once

#include <cstdint>
#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/expected.h"

namespace tovra::configuration::type {

// "proxy.json": the optional proxy of the web-service calls. The password is
// held decoded and must never be logged, nor any URL built with it.
class proxy {
 public:
  std::uint32_t port() const noexcept { return port_; }
  std::string host() const { return host_; }
  std::string user() const { return user_; }
  std::string password() const { return password_; }

  void set_port(std::uint32_t port) noexcept { port_ = port; }
  void set_host(std::string host) { host_ = std::move(host); }
  void set_user(std::string user) { user_ = std::move(user); }
  void set_password(std::string password) { password_ = std::move(password); }

  static velk::core::v6::expected<proxy> montar(const velk::core::v6::byte_array& bytes);
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const proxy& registro);

  friend bool operator==(const proxy&, const proxy&) = default;

 private:
  std::uint32_t port_ = 0;
  std::string host_;
  std::string user_;
  std::string password_;
};

}  // namespace tovra::configuration::type
