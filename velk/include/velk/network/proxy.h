#pragma once

#include <cstdint>
#include <string>

namespace velk::network::v6 {

// An HTTP proxy for outgoing calls: host, port and optional credentials.
class proxy {
 public:
  proxy() = default;
  proxy(std::string host, std::uint16_t port, std::string user = {}, std::string password = {})
      : host_(std::move(host)), port_(port), user_(std::move(user)), password_(std::move(password)) {}

  const std::string& get_host() const { return host_; }
  std::uint16_t get_port() const { return port_; }
  const std::string& get_user() const { return user_; }
  const std::string& get_password() const { return password_; }

  friend bool operator==(const proxy&, const proxy&) = default;

 private:
  std::string host_;
  std::uint16_t port_ = 0;
  std::string user_;
  std::string password_;
};

}  // namespace velk::network::v6
