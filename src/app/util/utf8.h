#pragma once

#include "velk/core/byte_array.h"
#include "velk/core/result.h"

namespace tovra::app::util {

// Makes any bytes valid UTF-8. Valid input comes back unchanged with the
// stack untouched. Otherwise the caller's stack is replaced by one that says
// what was done (code 4, then 1, 2 or 3 of util_result_category) and the
// bytes returned are the re-encoded text, invalid sequences as "?".
velk::core::v6::byte_array filtrar_utf8(const velk::core::v6::byte_array& entrada,
                                        velk::core::v6::result::stack& stack);

// The lead/continuation-byte check of the filter over the whole buffer.
bool utf8_valido(const velk::core::v6::byte_array& entrada);

}  // namespace tovra::app::util
