#pragma once

#include "configuration/database_type.h"
#include "sql/error.h"

#include <velk/core/result.h>

#include <cstdint>
#include <string>

namespace tovra::db::info {

// Adds the arguments that describe the SQL error of a failed statement.
void adicionar_erro_sql(velk::core::v6::result::stack::item& item, const TOVRA::Sql::Error& error);

namespace status {

// Failures of the statements of a schema upgrade step.
class result_category final : public velk::core::v6::result::category {
 public:
  using item = velk::core::v6::result::stack::item;
  using tipo = configuration::database_type;
  template <int N>
  using code = velk::core::v6::result::code<result_category, N>;

  static const result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item& it, code<1>, tipo kind, const std::string& message) const;
  void create(item& it, code<2>, tipo kind, const std::string& message, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<3>, tipo kind, std::uint64_t version, const std::string& table,
              const TOVRA::Sql::Error& error) const;
  void create(item& it, code<4>, tipo kind, std::uint64_t version, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<5>, tipo kind, std::uint64_t version, const std::string& table,
              const TOVRA::Sql::Error& error) const;
  void create(item& it, code<6>, tipo kind, std::uint64_t version, const std::string& table,
              const TOVRA::Sql::Error& error) const;
  void create(item& it, code<7>, tipo kind, std::uint64_t version, const std::string& table,
              const TOVRA::Sql::Error& error) const;
  void create(item& it, code<8>, tipo kind, std::uint64_t version, const std::string& table,
              const TOVRA::Sql::Error& error) const;
  void create(item& it, code<9>, tipo kind, std::uint64_t version, const std::string& table,
              const TOVRA::Sql::Error& error) const;
  void create(item& it, code<10>, tipo kind, std::uint64_t version, const std::string& file_name) const;
  void create(item& it, code<11>, tipo kind, std::uint64_t version, const std::string& file_name) const;
};

}  // namespace status
}  // namespace tovra::db::info
