#pragma once

#include "configuration/database_type.h"
#include "sql/error.h"

#include <velk/core/result.h>

#include <cstdint>
#include <string>

namespace tovra::db::updater {

// Adds the arguments that describe the SQL error behind a failure.
void adicionar_erro_sql(velk::core::v6::result::stack::item& item, const TOVRA::Sql::Error& error);

namespace status {

// Failures of the schema updater.
class result_category final : public velk::core::v6::result::category {
 public:
  using item = velk::core::v6::result::stack::item;
  using tipo = configuration::database_type;
  template <int N>
  using code = velk::core::v6::result::code<result_category, N>;

  static const result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item& it, code<3>, tipo kind) const;
  void create(item& it, code<4>, tipo kind, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<5>, tipo kind, const std::string& database_name, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<6>, tipo kind, const std::string& database_name, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<7>, tipo kind, const std::string& database_name, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<8>, tipo kind, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<9>) const;
  void create(item& it, code<10>, tipo kind, std::uint64_t current) const;
  void create(item& it, code<11>, tipo kind, std::uint64_t current, std::uint64_t latest) const;
  void create(item& it, code<12>, tipo kind, std::uint64_t current, std::uint64_t latest) const;
  void create(item& it, code<13>, tipo kind, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<14>, tipo kind, const std::string& tabela, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<15>, tipo kind, const std::string& tabela, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<16>, tipo kind, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<17>, tipo kind, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<18>, tipo kind, const std::string& table_name, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<19>, tipo kind, const std::string& table_name, const TOVRA::Sql::Error& error) const;
  void create(item& it, code<20>, const std::string& tabela, const TOVRA::Sql::Error& error) const;
  // The step that stopped, the statement that failed (when one did) and
  // its error.
  void create(item& it, code<21>, tipo kind, std::uint64_t version, const std::string& statement,
              const TOVRA::Sql::Error& error) const;
  // The creation that stopped: the statement that failed (when one did) and
  // its error.
  void create(item& it, code<22>, tipo kind, const std::string& statement, const TOVRA::Sql::Error& error) const;
};

}  // namespace status
}  // namespace tovra::db::updater
