#pragma once

#include <velk/log/category.h>

namespace tovra::db::detail {

// The log category "tovra.db.updater".
const velk::log::v6::category& categoria_updater();

} // namespace tovra::db::detail
