#include "servico/relogio.h"

#include <atomic>

namespace tovra::app::servico {

namespace {

std::atomic<bool> fixo_ativo{false};
std::atomic<std::int64_t> fixo_ms{0};

std::int64_t ms_de(relogio::instante momento) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(momento.time_since_epoch()).count();
}

}  // namespace

relogio::instante relogio::agora() {
  if (fixo_ativo.load()) return instante(std::chrono::milliseconds(fixo_ms.load()));
  return std::chrono::system_clock::now();
}

std::int64_t relogio::agora_ms() { return ms_de(agora()); }

QDateTime relogio::agora_qdatetime() { return QDateTime::fromMSecsSinceEpoch(agora_ms(), Qt::UTC); }

velk::core::v6::datetime relogio::agora_datetime() {
  return velk::core::v6::datetime::from_milliseconds_since_epoch(agora_ms());
}

relogio::fixo::fixo(instante inicial) : anterior_ativo_(fixo_ativo.load()), anterior_ms_(fixo_ms.load()) {
  fixo_ms.store(ms_de(inicial));
  fixo_ativo.store(true);
}

relogio::fixo::~fixo() {
  fixo_ms.store(anterior_ms_);
  fixo_ativo.store(anterior_ativo_);
}

void relogio::fixo::definir(instante momento) { fixo_ms.store(ms_de(momento)); }

void relogio::fixo::avancar(std::chrono::milliseconds passo) { fixo_ms.fetch_add(passo.count()); }

}  // namespace tovra::app::servico
