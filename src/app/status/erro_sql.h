#pragma once

#include <concepts>
#include <string>
#include <system_error>

#include <QByteArray>
#include <QString>

// What the application layer reads of an SQL error record: its standard error
// code and, when the driver gave them, the driver's code, message and SQLSTATE.
namespace tovra::app::status {

template <class Erro>
concept erro_sql = requires(const Erro& erro) {
  { erro.code() } -> std::convertible_to<std::error_code>;
  erro.driverError();
};

inline std::string utf8(const QString& texto) {
  QByteArray bytes = texto.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tovra::app::status
