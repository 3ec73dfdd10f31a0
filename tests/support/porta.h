#pragma once

#include <cstdint>

namespace tovra::test {

// A free TCP port of 127.0.0.1 below the kernel's ephemeral range, so that
// no outgoing connection takes it between this check and the bind of the
// program it is meant for. Throws std::runtime_error when none is found.
std::uint16_t porta_livre();

}  // namespace tovra::test
