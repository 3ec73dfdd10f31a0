#pragma once

// The start-up's use of the configuration files, before the mode starts.
// Failures are reported on the standard error stream (logging may not exist).
namespace tovra::app::programa {

// "log.json" handed to the log library: back-ends, then rules.
bool configurar_log();

// "uf.json", "web_server.json" with "contingencia.json", "cancelamento.json";
// the first failure stops the chain and "Falha ao inicializar configurações"
// is reported.
bool carregar_configuracoes_iniciais();

}  // namespace tovra::app::programa
