#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "velk/core/error.h"
#include "velk/core/fatal.h"

namespace velk::core::v6 {

// Wraps an error so that it can be returned where an expected is awaited.
template <class E>
struct unexpected {
  E value;
};
template <class E>
unexpected(E) -> unexpected<E>;

// A value or the error that prevented it. Reading the wrong side is a
// programming error and ends the process.
template <class T, class E = error>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  expected() requires std::is_default_constructible_v<T> : storage_(std::in_place_index<0>) {}
  expected(const T& value) : storage_(std::in_place_index<0>, value) {}        // NOLINT
  expected(T&& value) : storage_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <class G>
  expected(unexpected<G> e) : storage_(std::in_place_index<1>, E(std::move(e.value))) {}  // NOLINT
  expected(const E& e)                                                                    // NOLINT
      requires(!std::is_same_v<T, E>)
      : storage_(std::in_place_index<1>, e) {}
  expected(E&& e)  // NOLINT
      requires(!std::is_same_v<T, E>)
      : storage_(std::in_place_index<1>, std::move(e)) {}

  bool has_value() const noexcept { return storage_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & {
    check_value();
    return std::get<0>(storage_);
  }
  const T& value() const& {
    check_value();
    return std::get<0>(storage_);
  }
  T&& value() && {
    check_value();
    return std::move(std::get<0>(storage_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& get_error() const& {
    check_error();
    return std::get<1>(storage_);
  }
  E&& get_error() && {
    check_error();
    return std::move(std::get<1>(storage_));
  }
  const E& error() const& { return get_error(); }

 private:
  void check_value() const {
    if (!has_value()) fatal("BUG FOUND! Verifique se há valor no expected antes de chamar o método 'value()'");
  }
  void check_error() const {
    if (has_value()) fatal("BUG FOUND! Verifique se há erro no expected antes de chamar o método 'error()'");
  }
  std::variant<T, E> storage_;
};

template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  expected() = default;
  template <class G>
  expected(unexpected<G> e) : error_(E(std::move(e.value))), has_error_(true) {}  // NOLINT
  expected(const E& e) : error_(e), has_error_(true) {}                           // NOLINT
  expected(E&& e) : error_(std::move(e)), has_error_(true) {}                     // NOLINT

  bool has_value() const noexcept { return !has_error_; }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const {
    if (has_error_) fatal("BUG FOUND! Verifique se há valor no expected antes de chamar o método 'value()'");
  }
  const E& get_error() const& {
    if (!has_error_) fatal("BUG FOUND! Verifique se há erro no expected antes de chamar o método 'error()'");
    return error_;
  }
  const E& error() const& { return get_error(); }

 private:
  E error_{};
  bool has_error_ = false;
};

}  // namespace velk::core::v6
