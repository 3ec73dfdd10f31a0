#pragma once

#include "velk/core/result.h"

namespace tovra::rejeicoes_app {

// The version banner: on standard output before logging is set up, as log
// lines afterwards.
void exibir_versao();
void tratar_sigterm(int);
// Database configuration, schema-version check and the held connection.
void conectar_banco(velk::core::v6::result::stack& stack);
// Handler, database, remote-service settings, then passes until SIGTERM;
// the exit status.
int executar();
// The whole program; the exit status.
int principal(int argc, char** argv);

}  // namespace tovra::rejeicoes_app
