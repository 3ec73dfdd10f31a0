#pragma once

#include <compare>

// The empty alternative of a velk variant, ordered and equal to itself.
namespace velk::core::v6 {

struct monostate {
  friend constexpr bool operator==(monostate, monostate) noexcept { return true; }
  friend constexpr std::strong_ordering operator<=>(monostate, monostate) noexcept {
    return std::strong_ordering::equal;
  }
};

}  // namespace velk::core::v6
