#pragma once

#include <compare>

// velk core has no empty alternative of its own yet; the variants of the
// tax authority's documents need one whose type name is velk's.
namespace velk::core::v6 {

struct monostate {
  friend constexpr bool operator==(monostate, monostate) noexcept { return true; }
  friend constexpr std::strong_ordering operator<=>(monostate, monostate) noexcept {
    return std::strong_ordering::equal;
  }
};

}  // namespace velk::core::v6
