#include "kanten/processo/frame.h"
#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/inutilizacao/inutilizacao.h"

namespace tovra::app::kanten::processo {

// One line per group of processes.
void registrar_processos() {
  registrar_inutilizacao();
  registrar_consulta();
}

}  // namespace tovra::app::kanten::processo
