#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// A stored value outside what the record knows: replaces the stack with
// general code 12 naming the field and writes one error line with the
// table, the field and the stored text. Rows come from outside the program,
// so this never ends the process.
void valor_invalido(velk::core::v6::result::stack& stack, std::string_view tabela, std::string_view campo,
                    std::string_view valor);

}  // namespace tovra::repository::entity::detail
