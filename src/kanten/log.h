#pragma once

#include "app/log/categorias.h"

// The log categories that the kanten transport writes to.
namespace tovra::kanten::log {

inline const velk::log::v6::category& connection() { return app::log::categoria::kanten_connection; }
inline const velk::log::v6::category& server() { return app::log::categoria::kanten_server; }
inline const velk::log::v6::category& stream() { return app::log::categoria::network_stream; }
inline const velk::log::v6::category& receivemessage() { return app::log::categoria::network_event_receivemessage; }
inline const velk::log::v6::category& sendmessage() { return app::log::categoria::network_event_sendmessage; }
inline const velk::log::v6::category& handshake() { return app::log::categoria::network_event_server_handshake; }

}  // namespace tovra::kanten::log
