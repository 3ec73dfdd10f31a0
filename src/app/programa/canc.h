#pragma once

#include <string>

#include "repository/entity/documento_eletronico.h"
#include "velk/core/result.h"

namespace tovra::app::canc {

// The cancellation-daemon mode, chosen when the program is started as "tovra-canc".
int main();

// True when the document has a stored answer of the tax authority that
// registered an earlier cancellation; `encerramento`, when given, then
// names it for the closing line. False without one: no stored answer, a
// refusal (the authority is asked again), an unreadable answer (logged), or
// when it could not be fetched (the stack says why).
bool verificar_resposta_cancelamento(const repository::entity::documento_eletronico& documento,
                                     velk::core::v6::result::stack& stack, std::string* encerramento = nullptr);

}  // namespace tovra::app::canc
