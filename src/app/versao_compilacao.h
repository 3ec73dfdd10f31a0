#pragma once

#include <string>

// The versions of the velk libraries the program was compiled against, as
// the version banner and the version query show them.
namespace tovra::app {

std::string obter_versao_compilacao_velk_base();
std::string obter_versao_compilacao_velk_configuration();
std::string obter_versao_compilacao_velk_json();
std::string obter_versao_compilacao_velk_io();
std::string obter_versao_compilacao_velk_network();
std::string obter_versao_compilacao_velk_erp();

}  // namespace tovra::app
