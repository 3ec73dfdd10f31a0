#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "velk/core/fatal.h"

namespace velk::core::v6 {

namespace detail {
[[noreturn]] void optional_empty_access() noexcept;
}

template <class T>
class optional;

template <class T>
struct is_velk_optional : std::false_type {};
template <class T>
struct is_velk_optional<optional<T>> : std::true_type {};

// std::optional whose value() on an empty optional is a reported programming
// error (stderr, exit 1) instead of an exception.
template <class T>
class optional : public std::optional<T> {
 public:
  using std::optional<T>::optional;

  optional() = default;
  optional(const optional&) = default;
  optional(optional&&) = default;
  optional(const std::optional<T>& o) : std::optional<T>(o) {}        // NOLINT
  optional(std::optional<T>&& o) : std::optional<T>(std::move(o)) {}  // NOLINT

  optional& operator=(const optional&) = default;
  optional& operator=(optional&&) = default;
  optional& operator=(std::nullopt_t) noexcept {
    this->reset();
    return *this;
  }
  // A value, or a std::optional of a compatible type.
  template <class U = T>
  requires(!is_velk_optional<std::remove_cvref_t<U>>::value &&
           !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
           std::is_assignable_v<std::optional<T>&, U&&>) optional&
  operator=(U&& v) {
    static_cast<std::optional<T>&>(*this) = std::forward<U>(v);
    return *this;
  }

  T& value() & {
    check();
    return **this;
  }
  const T& value() const& {
    check();
    return **this;
  }
  T&& value() && {
    check();
    return std::move(**this);
  }

 private:
  void check() const {
    if (!this->has_value()) detail::optional_empty_access();
  }
};

inline constexpr std::nullopt_t nullopt = std::nullopt;

// Comparisons of two velk optionals, or of one with a value or nullopt; the
// ones inherited from std::optional are ambiguous for the derived type.
template <class T, class U>
bool operator==(const optional<T>& a, const optional<U>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || *a == *b;
}
template <class T>
bool operator==(const optional<T>& a, std::nullopt_t) noexcept {
  return !a.has_value();
}
template <class T, class U>
requires(!std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
         !is_velk_optional<std::remove_cvref_t<U>>::value) bool
operator==(const optional<T>& a, const U& b) {
  return a.has_value() && *a == b;
}

}  // namespace velk::core::v6
