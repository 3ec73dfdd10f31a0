#include "db/informacoes_banco.h"

#include <chrono>

namespace tovra::repository {

namespace {

std::uint32_t to_uint(const QVariant& value) {
  if (value.userType() == QMetaType::UInt) {
    return value.toUInt();
  }
  bool ok = false;
  const std::uint32_t converted = value.toUInt(&ok);
  return ok ? converted : 0;
}

std::string to_text(const QVariant& value) {
  if (value.userType() == QMetaType::QString) {
    return value.toString().toStdString();
  }
  return value.canConvert<QString>() ? value.toString().toStdString() : std::string();
}

// Runs one query and hands its first row to `read` with the latency; false
// when the query or the fetch failed.
template <class Read>
bool consultar(TOVRA::Sql::Database& database, const char* sql, velk::core::v6::result::stack& stack, Read&& read) {
  const auto inicio = std::chrono::system_clock::now();
  auto result = database.exec(QString::fromUtf8(sql), stack);
  if (!stack.failed() && result.next(stack)) {
    const auto fim = std::chrono::system_clock::now();
    const double ms =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(fim - inicio).count()) / 1000000.0;
    read(result.row(), ms < 0 ? 0u : static_cast<std::uint32_t>(ms));
  }
  return !stack.failed();
}

}  // namespace

velk::core::v6::optional<informacoes_banco> obter_informacoes_banco(TOVRA::Sql::Database& database,
                                                                    velk::core::v6::result::stack& stack) {
  informacoes_banco info;
  const bool ok = consultar(database, "SHOW VARIABLES LIKE \"max_connections\"", stack,
                            [&](const TOVRA::Sql::Row& row, std::uint32_t ms) {
                              info.max_connections_ = to_uint(row.value(QStringLiteral("Value")));
                              info.max_connections_latency_ = ms;
                            }) &&
                  consultar(database, "SHOW STATUS LIKE \"Threads_connected\"", stack,
                            [&](const TOVRA::Sql::Row& row, std::uint32_t ms) {
                              info.active_connections_ = to_uint(row.value(QStringLiteral("Value")));
                              info.active_connections_latency_ = ms;
                            }) &&
                  consultar(database, "SELECT VERSION() as server_version", stack,
                            [&](const TOVRA::Sql::Row& row, std::uint32_t ms) {
                              info.mysql_version_ = to_text(row.value(QStringLiteral("server_version")));
                              info.mysql_version_latency_ = ms;
                            }) &&
                  consultar(database, "SELECT versao_bd FROM meta_informacoes", stack,
                            [&](const TOVRA::Sql::Row& row, std::uint32_t ms) {
                              info.database_version_ = to_uint(row.value(QStringLiteral("versao_bd")));
                              info.database_version_latency_ = ms;
                            });
  if (!ok) {
    return {};
  }
  return info;
}

}  // namespace tovra::repository
