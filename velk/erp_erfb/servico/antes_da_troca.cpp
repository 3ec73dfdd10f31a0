#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"

#include <atomic>

namespace velk::erp::v10::erfb::nfe::servico {

namespace {

std::atomic<gancho_troca> gancho_atual{nullptr};
std::atomic<void (*)() noexcept> espera_inicio{nullptr};
std::atomic<void (*)() noexcept> espera_fim{nullptr};

}  // namespace

gancho_troca definir_antes_da_troca(gancho_troca gancho) noexcept { return gancho_atual.exchange(gancho); }

void antes_da_troca() {
  if (const gancho_troca gancho = gancho_atual.load()) gancho();
}

void definir_espera_da_troca(gancho_espera gancho) noexcept {
  espera_fim.store(gancho.fim);
  espera_inicio.store(gancho.inicio);
}

// The pair is read once, so that a `fim` always follows its own `inicio`.
espera_da_troca::espera_da_troca() noexcept {
  const auto inicio = espera_inicio.load();
  if (inicio == nullptr) return;
  fim_ = espera_fim.load();
  inicio();
}

espera_da_troca::~espera_da_troca() {
  if (fim_ != nullptr) fim_();
}

}  // namespace velk::erp::v10::erfb::nfe::servico
