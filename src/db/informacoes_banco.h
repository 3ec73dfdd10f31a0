#pragma once

#include "sql/database.h"

#include <velk/core/optional.h>
#include <velk/core/result.h>

#include <cstdint>
#include <string>

namespace tovra::repository {

// Connection limits, server version and schema version of one database, with
// the time each query took in milliseconds.
class informacoes_banco {
 public:
  std::uint32_t max_connections() const { return max_connections_; }
  std::uint32_t active_connections() const { return active_connections_; }
  std::uint32_t database_version() const { return database_version_; }
  std::uint32_t max_connections_latency() const { return max_connections_latency_; }
  std::uint32_t active_connections_latency() const { return active_connections_latency_; }
  std::uint32_t mysql_version_latency() const { return mysql_version_latency_; }
  std::uint32_t database_version_latency() const { return database_version_latency_; }
  const std::string& mysql_version() const { return mysql_version_; }

 private:
  friend velk::core::v6::optional<informacoes_banco> obter_informacoes_banco(TOVRA::Sql::Database&,
                                                                             velk::core::v6::result::stack&);

  std::uint32_t max_connections_ = 0;
  std::uint32_t active_connections_ = 0;
  std::uint32_t database_version_ = 0;
  std::uint32_t max_connections_latency_ = 0;
  std::uint32_t active_connections_latency_ = 0;
  std::uint32_t mysql_version_latency_ = 0;
  std::uint32_t database_version_latency_ = 0;
  std::string mysql_version_;
};

// Runs four fixed read-only queries; empty with the SQL failure on the stack.
velk::core::v6::optional<informacoes_banco> obter_informacoes_banco(TOVRA::Sql::Database& database,
                                                                    velk::core::v6::result::stack& stack);

}  // namespace tovra::repository
