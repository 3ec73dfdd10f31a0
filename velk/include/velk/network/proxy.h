#ifndef VELK_NETWORK_PROXY_H_
#define VELK_NETWORK_PROXY_H_

#include <cstdint>
#include <string>
#include <utility>

namespace velk::network::v6 {

// An HTTP proxy for outgoing web-service calls. The password is kept for the
// client that authenticates at the proxy and is never written anywhere.
class proxy {
 public:
  proxy(std::string host, std::uint32_t port, std::string user, std::string password)
      : host_(std::move(host)), port_(port), user_(std::move(user)), password_(std::move(password)) {}

  const std::string& get_host() const noexcept { return host_; }
  std::uint32_t get_port() const noexcept { return port_; }
  const std::string& get_user() const noexcept { return user_; }
  const std::string& get_password() const noexcept { return password_; }

  bool operator==(const proxy&) const = default;

 private:
  std::string host_;
  std::uint32_t port_;
  std::string user_;
  std::string password_;
};

}  // namespace velk::network::v6

#endif  // VELK_NETWORK_PROXY_H_
