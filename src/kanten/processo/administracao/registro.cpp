#include "kanten/processo/administracao/administracao.h"

namespace tovra::app::kanten::processo {

void registrar_administracao() {
  registrar<backup>();
  registrar<configurar_backup>();
  registrar<configurar_standby>();
  registrar<configurar_standby_documento>();
  registrar<obter_status>();
  registrar<obter_versao_layout>();
  registrar<obter_versao>();
}

}  // namespace tovra::app::kanten::processo
