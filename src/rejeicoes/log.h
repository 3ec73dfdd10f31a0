#pragma once

#include "velk/log/category.h"

namespace tovra::rejeicoes_app::log {

// The exporter's four log categories, built before main runs.
extern const velk::log::v6::category principal;      // "tovra-rejeicoes"
extern const velk::log::v6::category sincronizador;  // "tovra-rejeicoes.sincronizador"
extern const velk::log::v6::category ws_client;      // "tovra-rejeicoes.ws.client"
extern const velk::log::v6::category ws_data;        // "tovra-rejeicoes.ws.data"

}  // namespace tovra::rejeicoes_app::log
