#include "app/chamada/contexto.h"

namespace tovra::app::chamada {

namespace {

struct estado_chamada_thread {
  const cliente* atual = nullptr;
  bool enviou = false;
};

estado_chamada_thread& estado_chamada() noexcept {
  thread_local estado_chamada_thread e;
  return e;
}

}  // namespace

escopo::escopo(const cliente& c) noexcept
    : cliente_anterior_(estado_chamada().atual), enviou_anterior_(estado_chamada().enviou) {
  estado_chamada().atual = &c;
  estado_chamada().enviou = false;
}

escopo::~escopo() {
  estado_chamada().atual = cliente_anterior_;
  estado_chamada().enviou = enviou_anterior_;
}

bool cliente_aguardando() noexcept {
  const cliente* c = estado_chamada().atual;
  return c == nullptr || c->aguardando();
}

bool envio_feito() noexcept { return estado_chamada().enviou; }
void marcar_envio() noexcept { estado_chamada().enviou = true; }

}  // namespace tovra::app::chamada
