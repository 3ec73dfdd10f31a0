#ifndef VELK_CORE_OPTIONAL_H_
#define VELK_CORE_OPTIONAL_H_

#include <optional>
#include <utility>

#include "velk/core/fatal.h"

namespace velk::core::v6 {

namespace detail {
[[noreturn]] void optional_empty_access() noexcept;
}

// std::optional whose value() on an empty optional is a reported programming
// error (stderr, exit 1) instead of an exception.
template <class T>
class optional : public std::optional<T> {
 public:
  using std::optional<T>::optional;
  using std::optional<T>::operator=;

  optional() = default;
  optional(const std::optional<T>& o) : std::optional<T>(o) {}  // NOLINT
  optional(std::optional<T>&& o) : std::optional<T>(std::move(o)) {}  // NOLINT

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

}  // namespace velk::core::v6

#endif  // VELK_CORE_OPTIONAL_H_
