#include "kanten/processo/administracao/administracao.h"
#include "kanten/processo/autorizacao/autorizacao.h"
#include "kanten/processo/cancelamento/cancelamento.h"
#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/empresa/empresa.h"
#include "kanten/processo/evento/evento.h"
#include "kanten/processo/frame.h"
#include "kanten/processo/impressao/impressao.h"
#include "kanten/processo/inutilizacao/inutilizacao.h"
#include "kanten/processo/xml/xml.h"

namespace tovra::app::kanten::processo {

// One line per group of processes.
void registrar_processos() {
  registrar_administracao();
  registrar_autorizacao();
  registrar_cancelamento();
  registrar_consulta();
  registrar_empresa();
  registrar_impressao();
  registrar_inutilizacao();
  registrar_xml();
  registrar_evento();
}

}  // namespace tovra::app::kanten::processo
