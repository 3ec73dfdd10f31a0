#include "servico/standby/configurar_standby.h"

namespace tovra::app::servico {

void configurar_standby(const requisicao::configurar_standby&, velk::core::v6::result::stack&) {}
void configurar_standby_documento(const requisicao::configurar_standby_documento&, velk::core::v6::result::stack&) {}

}  // namespace tovra::app::servico
