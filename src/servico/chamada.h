#pragma once

#include <chrono>
#include <optional>

#include "db/connections.h"

// What a front end tells the service layer about the call whose work runs
// on the calling thread.
namespace tovra::app::servico {

// While it lives, the call's client waits until `prazo` (the largest time
// point: no deadline): the call's waits for a database connection end
// there, as tovra::app::database::prazo_da_chamada says.
class prazo_da_chamada {
 public:
  explicit prazo_da_chamada(std::chrono::system_clock::time_point prazo);

 private:
  std::optional<database::prazo_da_chamada> prazo_;
};

// A step of the call's work ended on this thread (its answer handed to the
// front end): what it held of the databases goes back to their pools.
void etapa_concluida();

}  // namespace tovra::app::servico
