#pragma once

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "velk/core/error.h"
#include "velk/core/expected.h"
#include "velk/io/context/timeout.h"

namespace velk::io::v6::context {

class runner;

// The error of an exhausted heap, made before main: copying it needs no
// memory, so it stands in wherever an error cannot be made for lack of it.
core::v6::error out_of_memory_error() noexcept;

namespace monitor {

enum class operation_error_type : int {
  operation_canceled_type = 1,
  operation_timeout_type = 2,
  runner_stopped_type = 3,
};

// Why the runner ended an operation that did not finish by itself. A
// cancellation carries the reason its canceller gave.
class operation_error {
 public:
  explicit operation_error(operation_error_type type) : type_(type) {}
  operation_error(operation_error_type type, core::v6::error cause) : type_(type), cause_(std::move(cause)) {}

  operation_error_type get_type() const noexcept { return type_; }
  const core::v6::error& get_cause() const noexcept { return cause_; }
  std::string message() const;

 private:
  operation_error_type type_;
  core::v6::error cause_;
};

// True when the error is an operation_error of the given type.
bool is_operation_error(const core::v6::error& error, operation_error_type type) noexcept;

// Allocates an operation without throwing; null when memory runs out.
template <class T, class... Args>
T* allocate(Args&&... args) noexcept {
  try {
    return new (std::nothrow) T(std::forward<Args>(args)...);
  } catch (...) {
    return nullptr;
  }
}

// Base of everything the runner carries. Operations live on the heap; the
// runner frees them after their completion has run.
class operation {
 public:
  operation(const operation&) = delete;
  operation& operator=(const operation&) = delete;
  virtual ~operation() = default;

  static void free(operation* op) noexcept { delete op; }

  // The completion receives this error instead of the operation's own result.
  // None of these throws: an error that cannot be made or copied for lack of
  // memory is stored as the heap's exhaustion.
  void set_error_to_complete(core::v6::error&& error) noexcept { error_to_complete_ = std::move(error); }
  void set_error_to_complete(const core::v6::error& error) noexcept {
    try {
      error_to_complete_ = error;
    } catch (...) {
      error_to_complete_ = out_of_memory_error();
    }
  }
  template <class E>
  requires(!std::is_same_v<std::decay_t<E>, core::v6::error>) void set_error_to_complete(E&& value) noexcept {
    try {
      error_to_complete_ = core::v6::error(std::forward<E>(value));
    } catch (...) {
      error_to_complete_ = out_of_memory_error();
    }
  }
  bool has_error_to_complete() const noexcept { return !error_to_complete_.is_empty(); }

 protected:
  operation() noexcept = default;

 private:
  friend class context::runner;
  core::v6::error error_to_complete_;
  // The runner's list of operations it could not queue for lack of memory.
  operation* retry_next_ = nullptr;
};

namespace proceeding {

enum class state : int { finished = 0, running = 1 };

// A step machine. The runner calls `process` on one of its turns: `finished`
// ends it, `running` calls it again later, or, after `put_to_sleep`, only once
// `wake_up` has been called; after `put_to_sleep_for`, once the delay has
// passed or `wake_up` came first. `complete` runs exactly once, with the
// stored error when there is one.
class process_operation : public operation {
 public:
  // Only from inside `process`.
  void put_to_sleep() noexcept {
    sleep_requested_ = true;
    sleep_delay_ = no_delay;
  }
  // Only from inside `process`. The sleep needs no memory, and `stop` ends
  // it with the runner-stopped error; with `timeout::infinity()` only a
  // `wake_up` or `stop` ends it.
  void put_to_sleep_for(timeout delay) noexcept {
    sleep_requested_ = true;
    sleep_delay_ = delay.is_infinite() ? infinite_delay : delay.get_milliseconds();
  }
  // From any thread; a call while the operation is queued or running only
  // has it stepped once more.
  void wake_up() noexcept;

 protected:
  process_operation() noexcept = default;
  virtual core::v6::expected<state> process() = 0;
  virtual void complete(const core::v6::expected<void>& result) noexcept = 0;

 private:
  friend class context::runner;
  enum class status : std::uint8_t { idle, queued, running, sleeping };
  // `sleep_delay_` values besides a delay in milliseconds.
  static constexpr std::int64_t no_delay = -1;
  static constexpr std::int64_t infinite_delay = -2;
  context::runner* runner_ = nullptr;
  status status_ = status::idle;
  bool sleep_requested_ = false;
  bool wake_pending_ = false;
  std::int64_t sleep_delay_ = no_delay;
  // The runner's list of delayed operations, in the order they are due;
  // linked through the operations, so that a delay needs no memory.
  bool delayed_ = false;
  std::chrono::steady_clock::time_point due_{};
  process_operation* delayed_prev_ = nullptr;
  process_operation* delayed_next_ = nullptr;
};

}  // namespace proceeding

namespace socket {

enum class event_type : int { read = 0, write = 1, hang_up = 2 };
enum class perform_result : int { done = 0, try_later = 1 };

// A wait for one readiness of one descriptor. When the runner sees the
// readiness it calls `perform`; `done` ends the wait (with the stored error if
// `set_error_to_complete` was called), `try_later` waits again. `complete`
// runs exactly once: after `done`, on time-out, or when the descriptor is
// removed from the runner.
class operation : public monitor::operation {
 public:
  explicit operation(event_type type) noexcept : event_type_(type) {}
  event_type get_event_type() const noexcept { return event_type_; }

 protected:
  virtual perform_result perform() noexcept = 0;
  virtual void complete(const core::v6::expected<void>& result) noexcept = 0;

 private:
  friend class context::runner;
  event_type event_type_;
  std::chrono::steady_clock::time_point deadline_{};
  std::uint64_t entry_id_ = 0;
  bool has_deadline_ = false;
  bool in_flight_ = false;
  bool timed_out_ = false;
};

}  // namespace socket
}  // namespace monitor
}  // namespace velk::io::v6::context
