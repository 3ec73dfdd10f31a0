#pragma once

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "velk/core/error.h"
#include "velk/core/expected.h"

namespace velk::io::v6::context {

class runner;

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
  void set_error_to_complete(core::v6::error error) noexcept { error_to_complete_ = std::move(error); }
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
// `wake_up` has been called. `complete` runs exactly once, with the stored
// error when there is one.
class process_operation : public operation {
 public:
  // Only from inside `process`.
  void put_to_sleep() noexcept { sleep_requested_ = true; }
  // From any thread, at most once per sleep.
  void wake_up() noexcept;

 protected:
  process_operation() noexcept = default;
  virtual core::v6::expected<state> process() = 0;
  virtual void complete(const core::v6::expected<void>& result) noexcept = 0;

 private:
  friend class context::runner;
  enum class status : std::uint8_t { idle, queued, running, sleeping };
  context::runner* runner_ = nullptr;
  status status_ = status::idle;
  bool sleep_requested_ = false;
  bool wake_pending_ = false;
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
