#pragma once

#include "repository/entity/documento_eletronico.h"
#include "velk/core/result.h"

namespace tovra::app::canc {

// The cancellation-daemon mode, chosen when the program is started as "tovra-canc".
int main();

// True when the document has a stored answer to an earlier cancellation,
// whatever it says (an unreadable one included); false without one, or when
// it could not be fetched (the stack says why).
bool verificar_resposta_cancelamento(const repository::entity::documento_eletronico& documento,
                                     velk::core::v6::result::stack& stack);

}  // namespace tovra::app::canc
