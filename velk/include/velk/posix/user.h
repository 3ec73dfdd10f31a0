#pragma once

#include <sys/types.h>

namespace velk::posix::v6 {

// The real user id of the process.
uid_t getuid() noexcept;

}  // namespace velk::posix::v6
