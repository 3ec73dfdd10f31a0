#include "velk/io/permission.h"

#include <sys/stat.h>

namespace velk::io::v6 {

namespace {

struct bit_mode {
  permission bit;
  mode_t mode;
};

constexpr bit_mode table[] = {
    {permission::owner_read, S_IRUSR},  {permission::owner_write, S_IWUSR},  {permission::owner_execute, S_IXUSR},
    {permission::group_read, S_IRGRP},  {permission::group_write, S_IWGRP},  {permission::group_execute, S_IXGRP},
    {permission::others_read, S_IROTH}, {permission::others_write, S_IWOTH}, {permission::others_execute, S_IXOTH},
};

}  // namespace

permission_set permission_set::from_mode(mode_t mode) noexcept {
  permission_set result;
  for (const auto& entry : table)
    if ((mode & entry.mode) != 0) result.set(entry.bit);
  return result;
}

mode_t permission_set::to_mode() const noexcept {
  mode_t mode = 0;
  for (const auto& entry : table)
    if (test(entry.bit)) mode |= entry.mode;
  return mode;
}

}  // namespace velk::io::v6
