#include "velk/posix/user.h"

#include <unistd.h>

namespace velk::posix::v6 {

uid_t getuid() noexcept { return ::getuid(); }

}  // namespace velk::posix::v6
