#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"

#include <atomic>

namespace velk::erp::v10::erfb::nfe::servico {

namespace {

std::atomic<gancho_troca> gancho_atual{nullptr};

}  // namespace

gancho_troca definir_antes_da_troca(gancho_troca gancho) noexcept { return gancho_atual.exchange(gancho); }

void antes_da_troca() {
  if (const gancho_troca gancho = gancho_atual.load()) gancho();
}

}  // namespace velk::erp::v10::erfb::nfe::servico
