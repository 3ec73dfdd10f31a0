#pragma once

#include <vector>

#include "servico/empresa/resposta.h"
#include "velk/core/result.h"

// Reports on the server itself.
namespace tovra::app::servico {

// Both databases, main ("tovra") first; empty with the stack failed when
// either cannot be reached or queried.
std::vector<resposta::obter_status> obter_status(velk::core::v6::result::stack& stack);

// "2.13.1" and the velk libraries' run-time and compile-time versions.
resposta::obter_versao_tovra obter_versao_tovra();

}  // namespace tovra::app::servico
