#pragma once

#include <QString>

#include <optional>
#include <system_error>

#include <velk/core/result.h>

namespace TOVRA::Sql {

// What the database client library said about a failure.
class DriverError {
 public:
  DriverError(QString code, QString sqlState, QString message);

  QString code() const;
  QString sqlState() const;
  QString message() const;

 private:
  QString m_code;
  QString m_sqlState;
  QString m_message;
};

// The SQL error record: a code of the SQL error category (0 = no error) and,
// when the failure came from the client library, its details.
class Error {
 public:
  Error();
  Error(int value, std::optional<DriverError> driverError = std::nullopt);

  std::error_code code() const;
  std::optional<DriverError> driverError() const;
  bool hasError() const;

  void set(int value);
  void clear();

 private:
  std::error_code m_code;
  std::optional<DriverError> m_driverError;
};

const std::error_category& sqlErrorCategory();
std::error_code make_error_code(int value);

}  // namespace TOVRA::Sql

namespace tovra::sql {

class status_category final : public velk::core::v6::result::category {
 public:
  static const status_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// One item of status_category describing the record; empty when the record
// holds no SQL error.
velk::core::v6::result::stack to_result_stack(const TOVRA::Sql::Error& error);

}  // namespace tovra::sql
