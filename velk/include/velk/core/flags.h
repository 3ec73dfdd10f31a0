#pragma once

#include <type_traits>

namespace velk::core::v6 {

// A set of bit flags of an enumeration whose enumerators are single bits.
template <class Enum>
class flags {
 public:
  using underlying = std::underlying_type_t<Enum>;

  constexpr flags() noexcept = default;
  constexpr flags(Enum e) noexcept : value_(static_cast<underlying>(e)) {}  // NOLINT
  static constexpr flags from_value(underlying v) noexcept {
    flags f;
    f.value_ = v;
    return f;
  }

  constexpr bool test(Enum e) const noexcept {
    return (value_ & static_cast<underlying>(e)) == static_cast<underlying>(e) && static_cast<underlying>(e) != 0;
  }
  constexpr bool any() const noexcept { return value_ != 0; }
  constexpr flags& set(Enum e) noexcept {
    value_ |= static_cast<underlying>(e);
    return *this;
  }
  constexpr flags& reset(Enum e) noexcept {
    value_ &= static_cast<underlying>(~static_cast<underlying>(e));
    return *this;
  }
  constexpr void clear() noexcept { value_ = 0; }
  constexpr underlying get_value() const noexcept { return value_; }

  constexpr flags operator|(flags o) const noexcept { return from_value(value_ | o.value_); }
  constexpr flags operator&(flags o) const noexcept { return from_value(value_ & o.value_); }
  constexpr bool operator==(const flags&) const noexcept = default;

 private:
  underlying value_ = 0;
};

}  // namespace velk::core::v6
