#pragma once

#include <sys/types.h>

#include <cstdint>

namespace velk::io::v6 {

// One permission bit. The raw value of a set is the sum of its bits, so the
// raw value 3 is owner read and write (mode 0600).
enum class permission : std::uint32_t {
  owner_read = 1u << 0,
  owner_write = 1u << 1,
  owner_execute = 1u << 2,
  group_read = 1u << 3,
  group_write = 1u << 4,
  group_execute = 1u << 5,
  others_read = 1u << 6,
  others_write = 1u << 7,
  others_execute = 1u << 8,
};

class permission_set {
 public:
  constexpr permission_set() = default;
  constexpr explicit permission_set(std::uint32_t raw) : raw_(raw & all_bits) {}

  static permission_set from_mode(mode_t mode) noexcept;
  mode_t to_mode() const noexcept;

  constexpr bool test(permission bit) const noexcept { return (raw_ & static_cast<std::uint32_t>(bit)) != 0; }
  constexpr permission_set& set(permission bit) noexcept {
    raw_ |= static_cast<std::uint32_t>(bit);
    return *this;
  }
  constexpr std::uint32_t get_value() const noexcept { return raw_; }

  friend constexpr bool operator==(permission_set, permission_set) = default;

 private:
  static constexpr std::uint32_t all_bits = 0x1ff;
  std::uint32_t raw_ = 0;
};

// Owner read and write only (0600).
inline constexpr permission_set owner_read_write{3};

}  // namespace velk::io::v6
