#pragma once

#include "velk/io/context/timeout.h"

namespace tovra::network::event {

// The time-out of every socket operation the kanten handshake and receive steps post.
inline constexpr velk::io::v6::context::timeout timeout_socket{5000};

}  // namespace tovra::network::event
