#include "app/versao_compilacao.h"

namespace tovra::app {

std::string obter_versao_compilacao_velk_base() { return "compilação: 6.0.0"; }
std::string obter_versao_compilacao_velk_configuration() { return "compilação: 5.0.0"; }
std::string obter_versao_compilacao_velk_json() { return "compilação: 6.0.0"; }
std::string obter_versao_compilacao_velk_io() { return "compilação: 6.0.0"; }
std::string obter_versao_compilacao_velk_network() { return "compilação: 8.0.0"; }
std::string obter_versao_compilacao_velk_erp() { return "compilação: 10.0.1"; }

}  // namespace tovra::app
