#pragma once

#include <string>

namespace tovra::app {

// The usage text, on the standard output, ending with an empty line.
void imprimir_uso();

// The version banner: on the standard output, or as information lines on the
// root log category when `no_log` is true.
void imprimir_versao(bool no_log);

std::string obter_versao_compilacao_velk_base();
std::string obter_versao_compilacao_velk_configuration();
std::string obter_versao_compilacao_velk_json();
std::string obter_versao_compilacao_velk_io();
std::string obter_versao_compilacao_velk_network();
std::string obter_versao_compilacao_velk_erp();

}  // namespace tovra::app
