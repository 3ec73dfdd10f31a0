#include "db/log_category.h"

namespace tovra::db::detail {

namespace {
const velk::log::v6::category updater_category("tovra.db.updater");
} // namespace

const velk::log::v6::category& categoria_updater() { return updater_category; }

} // namespace tovra::db::detail
