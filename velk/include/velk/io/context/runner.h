#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "velk/core/error.h"
#include "velk/core/expected.h"
#include "velk/io/context/operation.h"
#include "velk/io/context/timeout.h"

namespace velk::io::v6::context {

// Errors of the runner itself (not of the operations it carries).
class runner_error {
 public:
  enum class kind : int {
    not_started = 1,
    already_started = 2,
    epoll_create = 3,
    epoll_wait = 4,
    epoll_control = 5,
    descriptor_not_registered = 6,
    descriptor_already_registered = 7,
    out_of_memory = 8,
    null_operation = 9,
    // A step of the operation threw; the detail is the exception's text.
    operation_exception = 10,
  };
  runner_error(kind k, int system_error = 0) : kind_(k), system_error_(system_error) {}
  runner_error(kind k, std::string detail) : kind_(k), system_error_(0), detail_(std::move(detail)) {}
  kind get_kind() const noexcept { return kind_; }
  int get_system_error() const noexcept { return system_error_; }
  const std::string& get_detail() const noexcept { return detail_; }
  std::string message() const;

 private:
  kind kind_;
  int system_error_;
  std::string detail_;
};

// An epoll operation runner whose turns many worker threads run at once.
// Process operations are queued and stepped; socket operations wait for the
// readiness of a registered descriptor, with a time-out each. Completions run
// on the worker threads, never inside a call that posts or removes. A step
// that throws ends its operation with `operation_exception` (or, when there
// is no memory to tell it, with the exhausted heap's error); the turn goes
// on. No exception leaves a turn, whatever fails to allocate.
class runner {
 public:
  // A turn returns after `turn_length` even when there is work left.
  explicit runner(std::chrono::milliseconds turn_length = std::chrono::milliseconds(500));
  runner(const runner&) = delete;
  runner& operator=(const runner&) = delete;
  ~runner();

  core::v6::expected<void> start();
  // Ends every pending operation with the "runner stopped" error; no thread may
  // be running a turn.
  core::v6::expected<void> stop();
  // One turn: runs ready operations and waits for readiness until the turn's
  // length has passed or the runner stops.
  core::v6::expected<void> run();

  core::v6::expected<void> register_socket_descriptor(int descriptor);
  // Completes every pending wait of the descriptor with `reason`, on a later turn.
  core::v6::expected<void> remove_socket_descriptor(int descriptor, core::v6::error reason);

  core::v6::expected<void> post_operation(monitor::proceeding::process_operation* op);
  // Queues `op` once `delay` has passed, or at its `wake_up`; an infinite
  // delay waits for the `wake_up` or `stop`. It needs no memory: only a null
  // operation or a runner not started is refused.
  core::v6::expected<void> post_delayed_operation(timeout delay, monitor::proceeding::process_operation* op);
  core::v6::expected<void> post_operation(int descriptor, timeout limit, monitor::socket::operation* op);

  struct impl;

 private:
  friend class monitor::proceeding::process_operation;
  void wake_up(monitor::proceeding::process_operation* op) noexcept;
  std::unique_ptr<impl> impl_;
};

}  // namespace velk::io::v6::context
