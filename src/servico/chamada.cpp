#include "servico/chamada.h"

#include <algorithm>

namespace tovra::app::servico {

prazo_da_chamada::prazo_da_chamada(std::chrono::system_clock::time_point prazo) {
  if (prazo == std::chrono::system_clock::time_point::max()) return;
  // The steady clock's counterpart of the client's instant: the wait does
  // not move with the host's clock.
  const auto falta =
      std::min<std::chrono::system_clock::duration>(prazo - std::chrono::system_clock::now(), std::chrono::hours(24));
  prazo_.emplace(std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(falta));
}

void etapa_concluida() { database::devolver_conexoes(); }

}  // namespace tovra::app::servico
