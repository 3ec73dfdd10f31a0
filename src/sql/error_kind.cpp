#include "sql/error_kind.h"

#include <string>

#include "sql/chave_duplicada.h"

namespace TOVRA::Sql {

namespace {

// The SQL category's own codes of these kinds.
constexpr int kNotConnected = 7;
constexpr int kDriverSpecific = 12;
constexpr int kConflict = 13;
constexpr int kNodeNotReady = 14;
constexpr int kCutOff = 15;
constexpr int kNoFreeConnection = 16;

ErrorKind fromCode(int value, const std::optional<unsigned int>& driverCode, const QString& sqlState) {
  switch (value) {
    case 0:
      return ErrorKind::None;
    case kNotConnected:
    case kCutOff:
    // Every connection the settings allow was busy: a moment later one
    // may be free, as after a lost one.
    case kNoFreeConnection:
      return ErrorKind::ConnectionLost;
    case kConflict:
      return ErrorKind::Conflict;
    case kNodeNotReady:
      return ErrorKind::NodeNotReady;
    case kDriverSpecific:
      return driverCode ? errorKind(*driverCode, sqlState) : ErrorKind::Other;
    default:
      return ErrorKind::Other;
  }
}

std::optional<unsigned int> number(const QString& text) {
  bool ok = false;
  const unsigned int value = text.toUInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

bool isConnectionLost(unsigned int driverCode) {
  switch (driverCode) {
    case 2002:  // cannot connect through the socket
    case 2003:  // cannot connect to the host
      return true;
    default:
      return isCutOff(driverCode);
  }
}

bool isCutOff(unsigned int driverCode) {
  switch (driverCode) {
    case 2006:  // server has gone away
    case 2013:  // lost connection during a query
    case 2055:  // lost connection at a stage of the exchange
    case 5013:  // read error on the network
    case 5014:  // write error on the network
    case 1053:  // server shutdown in progress
    case 1927:  // connection was killed
    case 4031:  // disconnected by the server for inactivity
      return true;
    default:
      return false;
  }
}

bool leavesSessionUnsure(unsigned int driverCode) {
  switch (driverCode) {
    case 2008:  // out of memory
    case 2014:  // commands out of sync
    case 2027:  // malformed packet
      return true;
    default:
      return false;
  }
}

ErrorKind errorKind(unsigned int driverCode, const QString& sqlState) {
  if (driverCode == 0) return ErrorKind::None;
  // A cluster reports a certification failure as a deadlock; SQLSTATE
  // 40001 is the standard's "serialization failure, try again".
  if (driverCode == 1213 || sqlState == QLatin1String("40001")) return ErrorKind::Conflict;
  if (driverCode == 1062 || driverCode == 1586) return ErrorKind::DuplicateKey;
  // "WSREP has not yet prepared node for application use".
  if (driverCode == 1047) return ErrorKind::NodeNotReady;
  if (isConnectionLost(driverCode)) return ErrorKind::ConnectionLost;
  return ErrorKind::Other;
}

ErrorKind errorKind(const Error& error) {
  const std::error_code code = error.code();
  if (code.value() == 0) return ErrorKind::None;
  if (&code.category() != &sqlErrorCategory()) return ErrorKind::Other;
  const auto details = error.driverError();
  return fromCode(code.value(), details ? number(details->code()) : std::nullopt,
                  details ? details->sqlState() : QString());
}

}  // namespace TOVRA::Sql

namespace tovra::sql {

namespace {

// The kind of one item of the SQL category, from its code and the driver's
// details it carries.
TOVRA::Sql::ErrorKind item_kind(const velk::core::v6::result::stack::item& item) {
  std::optional<unsigned int> code;
  QString sqlState;
  for (const auto& argument : item.get_arguments()) {
    if (argument.get_name() == "driver_code") {
      code = TOVRA::Sql::number(QString::fromStdString(argument.get_value()));
    } else if (argument.get_name() == "driver_sqlstate") {
      sqlState = QString::fromStdString(argument.get_value());
    }
  }
  return TOVRA::Sql::fromCode(item.get_value(), code, sqlState);
}

}  // namespace

TOVRA::Sql::ErrorKind error_kind(const velk::core::v6::result::stack& stack) {
  for (const auto& item : stack) {  // newest first
    if (&item.get_category() == &status_category::instance()) return item_kind(item);
  }
  return TOVRA::Sql::ErrorKind::None;
}

bool chave_duplicada(const velk::core::v6::result::stack& stack) {
  for (const auto& item : stack) {
    if (&item.get_category() == &status_category::instance() && item_kind(item) == TOVRA::Sql::ErrorKind::DuplicateKey)
      return true;
  }
  return false;
}

}  // namespace tovra::sql
