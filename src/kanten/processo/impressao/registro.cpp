#include "kanten/processo/impressao/impressao.h"

namespace tovra::app::kanten::processo {

void registrar_impressao() {
  registrar<enviar_email>();
  registrar<enviar_email_v2>();
  registrar<imprimir>();
  registrar<imprimir_v2>();
  registrar<conectar_print_service>();
}

}  // namespace tovra::app::kanten::processo
