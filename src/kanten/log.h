#ifndef TOVRA_KANTEN_LOG_H_
#define TOVRA_KANTEN_LOG_H_

#include "velk/log/category.h"

// The log categories of the kanten transport.
namespace tovra::kanten::log {

inline const velk::log::v6::category& connection() {
  static const velk::log::v6::category c("tovra.kanten.connection");
  return c;
}
inline const velk::log::v6::category& server() {
  static const velk::log::v6::category c("tovra.kanten.server");
  return c;
}
inline const velk::log::v6::category& stream() {
  static const velk::log::v6::category c("tovra.network.stream");
  return c;
}
inline const velk::log::v6::category& receivemessage() {
  static const velk::log::v6::category c("tovra.network.event.receivemessage");
  return c;
}
inline const velk::log::v6::category& sendmessage() {
  static const velk::log::v6::category c("tovra.network.event.sendmessage");
  return c;
}
inline const velk::log::v6::category& handshake() {
  static const velk::log::v6::category c("tovra.network.event.server.handshake");
  return c;
}

}  // namespace tovra::kanten::log

#endif  // TOVRA_KANTEN_LOG_H_
