#include "kanten/processo/autorizacao/autorizacao.h"
#include "kanten/processo/cancelamento/cancelamento.h"
#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/frame.h"
#include "kanten/processo/inutilizacao/inutilizacao.h"

namespace tovra::app::kanten::processo {

// One line per group of processes.
void registrar_processos() {
  registrar_autorizacao();
  registrar_cancelamento();
  registrar_consulta();
  registrar_inutilizacao();
}

}  // namespace tovra::app::kanten::processo
