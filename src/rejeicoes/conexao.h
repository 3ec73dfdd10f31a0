#pragma once

#include "sql/database.h"

namespace tovra::rejeicoes_app {

// The exporter's one connection to the main database, opened at start-up and
// used by every pass.
void definir_conexao(TOVRA::Sql::Database&& conexao);
// The held connection, or nullptr before definir_conexao.
TOVRA::Sql::Database* obter_conexao();
void liberar_conexao();

}  // namespace tovra::rejeicoes_app
