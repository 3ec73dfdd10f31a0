#include "db/sql_error_arguments.h"

namespace tovra::db::detail {

std::string texto_tipo(configuration::database_type tipo) {
  char buffer[8];
  std::size_t size = sizeof buffer;
  if (configuration::to_chars(buffer, size, tipo) != 0) {
    return {};
  }
  return std::string(buffer, size);
}

void adicionar_argumentos_sql(velk::core::v6::result::stack::item& item, const TOVRA::Sql::Error& error) {
  const std::error_code code = error.code();
  item.set_argument("error_message", code.value() == 0 ? std::string() : code.message());
  item.set_argument("dbupdater_category", code.category().name());
  item.set_argument("dbupdater_value", std::to_string(code.value()));
  if (const auto details = error.driverError()) {
    item.set_argument("dbupdater_driver_code", details->code().toStdString());
    item.set_argument("dbupdater_driver_message", details->message().toStdString());
    item.set_argument("dbupdater_driver_sqlstate", details->sqlState().toStdString());
  }
}

}  // namespace tovra::db::detail
