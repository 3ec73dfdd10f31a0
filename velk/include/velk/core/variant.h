#pragma once

#include <cstddef>
#include <utility>
#include <variant>

#include "velk/core/fatal.h"

namespace velk::core::v6 {

// std::variant whose index is 255 when valueless and whose visit of a
// valueless variant is a reported programming error.
template <class... Ts>
class variant : public std::variant<Ts...> {
 public:
  static_assert(sizeof...(Ts) < 255, "too many alternatives");
  static constexpr std::size_t npos = 255;

  using std::variant<Ts...>::variant;
  using std::variant<Ts...>::operator=;

  std::size_t index() const noexcept { return this->valueless_by_exception() ? npos : std::variant<Ts...>::index(); }

  const std::variant<Ts...>& base() const noexcept { return *this; }
  std::variant<Ts...>& base() noexcept { return *this; }
};

template <class Visitor, class... Ts>
decltype(auto) visit(Visitor&& visitor, variant<Ts...>& v) {
  if (v.valueless_by_exception()) fatal("BUG FOUND! UNREACHABLE: velk::core::v6::visit");
  return std::visit(std::forward<Visitor>(visitor), v.base());
}

template <class Visitor, class... Ts>
decltype(auto) visit(Visitor&& visitor, const variant<Ts...>& v) {
  if (v.valueless_by_exception()) fatal("BUG FOUND! UNREACHABLE: velk::core::v6::visit");
  return std::visit(std::forward<Visitor>(visitor), v.base());
}

template <class T, class... Ts>
bool holds_alternative(const variant<Ts...>& v) noexcept {
  return std::holds_alternative<T>(v.base());
}

template <class T, class... Ts>
T* get_if(variant<Ts...>* v) noexcept {
  return v ? std::get_if<T>(&v->base()) : nullptr;
}

template <class T, class... Ts>
const T* get_if(const variant<Ts...>* v) noexcept {
  return v ? std::get_if<T>(&v->base()) : nullptr;
}

}  // namespace velk::core::v6
