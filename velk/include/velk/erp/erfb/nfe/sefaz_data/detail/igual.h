#pragma once

#include "velk/core/optional.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::detail {

// Equality of two optionals of the same type (velk's optional has no
// unambiguous operator== of its own).
template <class T>
bool igual(const velk::core::v6::optional<T>& a, const velk::core::v6::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::detail
