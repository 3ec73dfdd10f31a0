#include "sql/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace TOVRA::Sql::detail {

void unreachable(const char* where)
{
    std::fputs("BUG FOUND! UNREACHABLE: ", stderr);
    std::fputs(where, stderr);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace TOVRA::Sql::detail
