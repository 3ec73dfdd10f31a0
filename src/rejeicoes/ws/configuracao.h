#pragma once

#include <string>

namespace tovra::rejeicoes_app::ws {

// Where the rejection service lives and the Authorization value it expects.
// Set once by the program before the first request; read-only afterwards.
struct configuracao {
  std::string url_base;     // ".../quiloben/api/<cnpj>/rejeicoes", no trailing slash
  std::string autorizacao;  // sent unchanged, never logged
};

void definir_configuracao(configuracao c);
const configuracao& obter_configuracao();

}  // namespace tovra::rejeicoes_app::ws
