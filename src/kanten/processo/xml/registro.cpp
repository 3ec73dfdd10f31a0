#include "kanten/processo/xml/xml.h"

namespace tovra::app::kanten::processo {

void registrar_xml() {
  registrar<download_xml>();
  registrar<importar_xml>();
  registrar<recuperar_xml>();
}

}  // namespace tovra::app::kanten::processo
