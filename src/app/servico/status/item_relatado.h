#pragma once

#include "velk/core/result.h"

namespace tovra::app::servico::status {

// The item of a failed stack that a front end reports to its client. An
// operation that refuses the client's own input and then adds its internal
// error on top keeps both on the stack for the log; the client is told what
// was wrong with its request, not that something internal failed. A stack
// with a reading or writing of XML that ran out of memory reports that the
// server had no memory for it ("tovra-app-geral" 3), never a fault of the
// document. Any other stack reports its top item. The stack must not be
// empty.
const velk::core::v6::result::stack::item& item_relatado(const velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico::status
