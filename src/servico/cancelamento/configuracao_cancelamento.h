#pragma once

#include "configuration/type/cancelamento.h"

namespace tovra::app {

// The cancellation deadlines held for the process. Set at start-up and
// replaced by the cancellation check from request threads; one mutex guards
// the replacement and every copy.
void definir_configuracao_cancelamento(const tovra::configuration::type::cancelamento& valor);
tovra::configuration::type::cancelamento obter_configuracao_cancelamento();

}  // namespace tovra::app
