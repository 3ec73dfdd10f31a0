#pragma once

#include <string>

namespace tovra::app {

// The usage text, on the standard output, ending with an empty line.
void imprimir_uso();

// The version banner: on the standard output, or as information lines on the
// root log category when `no_log` is true.
void imprimir_versao(bool no_log);

}  // namespace tovra::app
