#pragma once

#include "configuration/type/service.h"
#include "velk/core/error.h"
#include "velk/core/expected.h"

// The start-up loaders of the fiscal server; each logs its own failure on
// "tovra.initializerserversettings".
namespace tovra::app::initializer {

// "proxy.json": absent is no proxy; false only when it exists and cannot be
// read or built.
bool obter_configuracoes_proxy();

// "database.json" and the schema of both databases.
bool conectar_banco_de_dados();

// "tovra_service.json".
velk::core::v6::expected<tovra::configuration::type::service, velk::core::v6::error> obter_configuracoes_servidor();

}  // namespace tovra::app::initializer
