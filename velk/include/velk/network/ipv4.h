#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/core/expected.h"
#include "velk/network/socket.h"

namespace velk::network::v8 {

template <class Address>
struct endpoint {
  Address address;
  std::uint16_t port = 0;
};

namespace ipv4_protocol {

// An IPv4 address in host byte order.
class address {
 public:
  constexpr address() noexcept = default;
  constexpr explicit address(std::uint32_t value) noexcept : value_(value) {}
  static constexpr address from_any() noexcept { return address(0); }
  static constexpr address from_loopback() noexcept { return address(0x7f000001u); }
  constexpr std::uint32_t get_value() const noexcept { return value_; }
  std::string to_string() const;

 private:
  std::uint32_t value_ = 0;
};

core::v6::expected<void> bind_endpoint(detail::linux_api::socket& s, const endpoint<address>& where) noexcept;
core::v6::expected<void> connect_endpoint(detail::linux_api::socket& s, const endpoint<address>& where) noexcept;
core::v6::expected<endpoint<address>> local_endpoint(const detail::linux_api::socket& s) noexcept;

// One send call; never raises SIGPIPE (a reset or closed peer is an error).
core::v6::expected<std::size_t> send_message(detail::linux_api::socket& s, const void* data, std::size_t size) noexcept;
// One receive call; 0 means the peer closed its side (or size was 0).
core::v6::expected<std::size_t> receive_message(detail::linux_api::socket& s, void* data, std::size_t size) noexcept;

template <class Buffer>
core::v6::expected<std::size_t> send_message(detail::linux_api::socket& s, const Buffer& buffer) noexcept {
  return send_message(s, static_cast<const void*>(buffer.data()), buffer.size());
}
template <class Buffer>
core::v6::expected<std::size_t> receive_message(detail::linux_api::socket& s, const Buffer& buffer) noexcept {
  return receive_message(s, static_cast<void*>(buffer.data()), buffer.size());
}

}  // namespace ipv4_protocol

struct tcp_ipv4_protocol {
  // A TCP socket over IPv4 with SO_REUSEADDR set, blocking.
  static core::v6::expected<detail::linux_api::socket> create() noexcept;
};

}  // namespace velk::network::v8
