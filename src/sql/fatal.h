#pragma once

namespace TOVRA::Sql::detail {

// Ends the process for a state the SQL layer computed itself and can never
// reach: writes "BUG FOUND! UNREACHABLE: " and the place, exits with status 1.
[[noreturn]] void unreachable(const char* where);

}  // namespace TOVRA::Sql::detail
