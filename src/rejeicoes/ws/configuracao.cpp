#include "rejeicoes/ws/configuracao.h"

#include <utility>

namespace tovra::rejeicoes_app::ws {

namespace {
configuracao& atual() {
  static configuracao c;
  return c;
}
}  // namespace

void definir_configuracao(configuracao c) { atual() = std::move(c); }

const configuracao& obter_configuracao() { return atual(); }

}  // namespace tovra::rejeicoes_app::ws
