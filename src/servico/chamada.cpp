#include "servico/chamada.h"

#include "db/connections.h"

namespace tovra::app::servico {

void etapa_concluida() { database::devolver_conexoes(); }

}  // namespace tovra::app::servico
