#pragma once

#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal::detail {

// Member-wise equality of the model's types. velk optionals are compared here
// because their inherited std::optional comparisons are ambiguous between two
// velk optionals.
template <class T>
bool igual(const T& a, const T& b) {
  return a == b;
}

template <class T>
bool igual(const core::v6::optional<T>& a, const core::v6::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a.has_value() || igual(*a, *b));
}

}  // namespace velk::erp::v10::fiscal::detail
