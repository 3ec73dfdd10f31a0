#pragma once

#include <QVariant>

namespace tovra::repository::entity::detail {

// SQL NULL arrives as an invalid QVariant. QVariant::isNull is not the test:
// it is also true for an empty text, which is a stored value.
inline bool nulo(const QVariant& valor) { return !valor.isValid(); }

}  // namespace tovra::repository::entity::detail
