#pragma once

#include <chrono>
#include <cstdint>

namespace velk::io::v6::context {

// How long a socket wait may last, in milliseconds; negative values mean no limit.
class timeout {
 public:
  constexpr explicit timeout(std::int64_t milliseconds) noexcept
      : milliseconds_(milliseconds < 0 ? -1 : milliseconds) {}

  static constexpr timeout infinity() noexcept { return timeout(-1); }

  constexpr bool is_infinite() const noexcept { return milliseconds_ < 0; }
  constexpr std::int64_t get_milliseconds() const noexcept { return milliseconds_; }
  constexpr std::chrono::milliseconds get_duration() const noexcept {
    return std::chrono::milliseconds(milliseconds_ < 0 ? 0 : milliseconds_);
  }

 private:
  std::int64_t milliseconds_;
};

}  // namespace velk::io::v6::context
