#pragma once

#include <cstddef>
#include <cstdint>

namespace tovra::configuration {

// Which of the two databases a connection entry configures.
enum class database_type : std::int32_t { data = 0, xml = 1 };

// Converter pattern: a buffer of 6 bytes or fewer asks for 7; "data" or
// "xml" with result 0; 3 for any other value.
int to_chars(char* buffer, std::size_t& size, database_type value);

}  // namespace tovra::configuration
