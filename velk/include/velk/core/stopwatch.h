#pragma once

#include <chrono>
#include <cstdint>

namespace velk::core::v6 {

// Measures elapsed time on the monotonic clock from construction or restart.
class stopwatch {
 public:
  stopwatch() noexcept : start_(std::chrono::steady_clock::now()) {}
  void restart() noexcept { start_ = std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::duration elapsed() const noexcept { return std::chrono::steady_clock::now() - start_; }
  std::int64_t elapsed_milliseconds() const noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace velk::core::v6
