#pragma once

#include <map>
#include <string>

#include "velk/core/string_view.h"

// The process environment, read and written under one process-wide mutex.
// Names need not be terminated; each accessor copies them.
namespace tovra::util {

bool existe_variavel_ambiente(velk::core::v6::string_view nome);

// The value, or the empty text when the variable is not set.
std::string obter_variavel_ambiente(velk::core::v6::string_view nome);

void definir_variavel_ambiente(velk::core::v6::string_view nome, velk::core::v6::string_view valor);

// Name to value; entries without "=" are skipped and the first of a repeated name wins.
std::map<std::string, std::string> obter_variaveis_ambiente();

}  // namespace tovra::util
