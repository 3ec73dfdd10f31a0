#include "rejeicoes/log.h"

namespace tovra::rejeicoes_app::log {

const velk::log::v6::category principal("tovra-rejeicoes");
const velk::log::v6::category sincronizador("tovra-rejeicoes.sincronizador");
const velk::log::v6::category ws_client("tovra-rejeicoes.ws.client");
const velk::log::v6::category ws_data("tovra-rejeicoes.ws.data");

}  // namespace tovra::rejeicoes_app::log
