#pragma once

#include <string>

#include "velk/core/error.h"

namespace velk::network::v8::error {

// A socket call that failed, with the system error number it gave.
class socket_operation {
 public:
  enum class kind : int {
    create = 1,
    non_block = 2,
    bind = 3,
    listen = 4,
    accept = 5,
    send = 6,
    receive = 7,
    shutdown = 8,
    close = 9,
    connect = 10,
    address = 11,
    option = 12,
  };
  socket_operation(kind k, int system_error) : kind_(k), system_error_(system_error) {}
  kind get_kind() const noexcept { return kind_; }
  int get_system_error() const noexcept { return system_error_; }
  std::string message() const;

 private:
  kind kind_;
  int system_error_;
};

// The state of a socket as a reason: 0 closed, 1 disconnected.
class socket_status {
 public:
  explicit socket_status(int code) : code_(code) {}
  int get_code() const noexcept { return code_; }
  std::string message() const;

 private:
  int code_;
};

// True for a socket error that means "not now, try again": nothing is wrong
// with the socket.
bool is_try_again_error(const velk::core::v6::error& error) noexcept;

// True for a socket error that means the process or system has run out of
// descriptors or buffers.
bool is_resource_exhausted_error(const velk::core::v6::error& error) noexcept;

}  // namespace velk::network::v8::error
