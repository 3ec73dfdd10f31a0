#pragma once

#include "configuration/database_type.h"
#include "sql/error.h"

#include <velk/core/result.h>

#include <string>

namespace tovra::db::detail {

// The kind text of a database ("data", "xml"); empty for another value.
std::string texto_tipo(configuration::database_type tipo);

// error_message, dbupdater_category, dbupdater_value and, with driver
// details, dbupdater_driver_code, dbupdater_driver_message, dbupdater_driver_sqlstate.
void adicionar_argumentos_sql(velk::core::v6::result::stack::item& item, const TOVRA::Sql::Error& error);

inline constexpr const char* argumento_tipo = "tovra::configuration::database_type";

}  // namespace tovra::db::detail
