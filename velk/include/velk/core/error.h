#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace velk::core::v6 {

// The three operations an error type provides, in this order.
struct error_data_handler {
  void* (*copy)(const void* value);
  void (*destroy)(void* value) noexcept;
  std::string (*message)(const void* value);
};

namespace detail {
// The message requirement comes first: it rules out types such as expected
// without asking whether they are copyable, which would recurse while their
// own copy constructor is being chosen.
template <class T>
concept has_message = requires(const std::decay_t<T>& v) {
  { v.message() } -> std::convertible_to<std::string>;
};
template <class T>
concept error_value = has_message<T> && std::is_copy_constructible_v<std::decay_t<T>>;

// One handler per error type; its address identifies the type.
template <class T>
struct handler_for {
  static const error_data_handler value;
};
template <class T>
const error_data_handler handler_for<T>::value{
    [](const void* v) -> void* { return new T(*static_cast<const T*>(v)); },
    [](void* v) noexcept { delete static_cast<T*>(v); },
    [](const void* v) -> std::string { return static_cast<const T*>(v)->message(); },
};

// The handler of a value that outlives every error over it: its copies share
// the value and none frees it.
template <class T>
struct lasting_handler_for {
  static const error_data_handler value;
};
template <class T>
const error_data_handler lasting_handler_for<T>::value{
    [](const void* v) -> void* { return const_cast<void*>(v); },
    [](void*) noexcept {},
    [](const void* v) -> std::string { return static_cast<const T*>(v)->message(); },
};
}  // namespace detail

// A type-erased error value: any copyable type with `std::string message() const`.
class error {
 public:
  error() = default;

  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, error> && detail::error_value<T>)
      error(T&& value)  // NOLINT: implicit, so a specific error converts where an error is expected
      : handler_(&detail::handler_for<std::decay_t<T>>::value), value_(new std::decay_t<T>(std::forward<T>(value))) {}

  error(const error& other)
      : handler_(other.handler_), value_(other.value_ ? other.handler_->copy(other.value_) : nullptr) {}
  error(error&& other) noexcept
      : handler_(std::exchange(other.handler_, nullptr)), value_(std::exchange(other.value_, nullptr)) {}
  error& operator=(error other) noexcept {
    std::swap(handler_, other.handler_);
    std::swap(value_, other.value_);
    return *this;
  }
  ~error() {
    if (value_) handler_->destroy(value_);
  }

  // An error over `value` that is copied and destroyed without memory: the
  // value is shared and never freed, so it must outlive every copy (a static
  // made at start-up). For the errors that a path which must not fail keeps
  // at hand for when the heap is exhausted.
  template <class T>
  requires detail::has_message<T>
  static error lasting(const T& value) noexcept {
    error e;
    e.handler_ = &detail::lasting_handler_for<T>::value;
    e.value_ = const_cast<T*>(&value);
    return e;
  }

  bool is_empty() const noexcept { return value_ == nullptr; }

  // The error's message; empty for an empty error.
  std::string get_message() const { return value_ ? handler_->message(value_) : std::string(); }
  std::string message() const { return get_message(); }

  template <class T>
  bool holds() const noexcept {
    return handler_ == &detail::handler_for<T>::value || handler_ == &detail::lasting_handler_for<T>::value;
  }
  // The held value when it is a T, else nullptr.
  template <class T>
  const T* get_if() const noexcept {
    return holds<T>() ? static_cast<const T*>(value_) : nullptr;
  }

 private:
  const error_data_handler* handler_ = nullptr;
  void* value_ = nullptr;
};

template <class T>
error make_error(T&& value) {
  return error(std::forward<T>(value));
}

template <class T>
bool is_specific_error(const error& e) noexcept {
  return e.holds<T>();
}

}  // namespace velk::core::v6
