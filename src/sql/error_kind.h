#pragma once

#include <QString>

#include "sql/error.h"
#include "velk/core/result.h"

namespace TOVRA::Sql {

// What a failure means to the caller, whichever way it was reported: the
// client library's error number (and SQLSTATE), the SQL error record, or a
// result stack that carries the SQL category.
enum class ErrorKind {
  None,
  // Deadlock, or a cluster's certification conflict: the transaction was
  // rolled back and may be run again.
  Conflict,
  // The session is gone: the server went away or cannot be reached.
  ConnectionLost,
  // A unique key already holds the value.
  DuplicateKey,
  // A cluster node that is not (or no longer) part of the primary
  // component refuses the statement until it has joined again.
  NodeNotReady,
  Other,
};

ErrorKind errorKind(unsigned int driverCode, const QString& sqlState = {});
ErrorKind errorKind(const Error& error);

// Only the client library's own errors that mean the session is over; a
// server's answer on a live session is never one.
bool isConnectionLost(unsigned int driverCode);
// Those of them that end a session that was open, the statement it ran
// included: whether that statement took effect is unknown.
bool isCutOff(unsigned int driverCode);
// The client library's own errors after which the session's exchange may
// be half read: it ran out of memory inside an answer, could not make out
// a packet, or found an answer still unread under a new command. The next
// answer read on it may be an earlier command's, so the session is ended
// as a lost one is; what the failure means to the caller is unchanged.
bool leavesSessionUnsure(unsigned int driverCode);

}  // namespace TOVRA::Sql

namespace tovra::sql {

// The kind of the newest SQL item on the stack; None when it holds none.
TOVRA::Sql::ErrorKind error_kind(const velk::core::v6::result::stack& stack);

}  // namespace tovra::sql
