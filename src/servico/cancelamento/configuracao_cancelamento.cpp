#include "servico/cancelamento/configuracao_cancelamento.h"

#include <mutex>

namespace tovra::app {

namespace {

struct holder {
  std::mutex mutex;
  tovra::configuration::type::cancelamento valor;
};

holder& configuracao() {
  static holder objeto;
  return objeto;
}

}  // namespace

void definir_configuracao_cancelamento(const tovra::configuration::type::cancelamento& valor) {
  auto& h = configuracao();
  std::lock_guard lock(h.mutex);
  h.valor = valor;
}

tovra::configuration::type::cancelamento obter_configuracao_cancelamento() {
  auto& h = configuracao();
  std::lock_guard lock(h.mutex);
  return h.valor;
}

}  // namespace tovra::app
