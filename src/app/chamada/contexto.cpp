#include "app/chamada/contexto.h"

#include <algorithm>
#include <cstdint>

#include "app/chamada/processadores.h"
#include "app/configuracoes.h"

namespace tovra::app::chamada {

namespace {

struct estado_chamada_thread {
  const cliente* atual = nullptr;
  std::optional<std::chrono::steady_clock::time_point> prazo;
  bool enviou = false;
  bool devida = false;
};

estado_chamada_thread& estado_chamada() noexcept {
  thread_local estado_chamada_thread e;
  return e;
}

// The steady clock's counterpart of the client's instant: the waits do not
// move with the host's clock.
std::optional<std::chrono::steady_clock::time_point> no_relogio_estavel(std::chrono::system_clock::time_point prazo) {
  if (prazo == std::chrono::system_clock::time_point::max()) return std::nullopt;
  const auto falta =
      std::min<std::chrono::system_clock::duration>(prazo - std::chrono::system_clock::now(), std::chrono::hours(24));
  return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(falta);
}

}  // namespace

escopo::escopo(const cliente& c, std::chrono::system_clock::time_point prazo) noexcept
    : cliente_anterior_(estado_chamada().atual),
      prazo_anterior_(estado_chamada().prazo),
      enviou_anterior_(estado_chamada().enviou) {
  estado_chamada().atual = &c;
  estado_chamada().prazo = no_relogio_estavel(prazo);
  estado_chamada().enviou = false;
}

escopo::~escopo() {
  estado_chamada().atual = cliente_anterior_;
  estado_chamada().prazo = prazo_anterior_;
  estado_chamada().enviou = enviou_anterior_;
}

bool cliente_aguardando() noexcept {
  const auto& e = estado_chamada();
  if (e.atual == nullptr) return true;
  if (e.prazo && std::chrono::steady_clock::now() >= *e.prazo) return false;
  return e.atual->aguardando();
}

std::optional<std::chrono::steady_clock::time_point> prazo_do_cliente() noexcept {
  const auto& e = estado_chamada();
  if (e.atual == nullptr || e.enviou || e.devida) return std::nullopt;
  return e.prazo;
}

espera prazo_de_espera(std::chrono::milliseconds padrao) noexcept {
  const auto& e = estado_chamada();
  const auto agora = std::chrono::steady_clock::now();
  if (e.atual == nullptr) return {agora + padrao, false};
  const bool comprometida = e.enviou || e.devida;
  if (!comprometida && e.prazo) return {*e.prazo, true};
  const std::int64_t timeout = obter_timeout_receita_nfe();
  const auto teto = timeout > 0 ? std::chrono::milliseconds(timeout) : padrao;
  return {agora + teto, !comprometida};
}

bool envio_feito() noexcept { return estado_chamada().enviou; }
void marcar_envio() noexcept { estado_chamada().enviou = true; }

gravacao_devida::gravacao_devida() noexcept : anterior_(estado_chamada().devida) {
  estado_chamada().devida = true;
  admitir_chamada();
}
gravacao_devida::~gravacao_devida() { estado_chamada().devida = anterior_; }

}  // namespace tovra::app::chamada
