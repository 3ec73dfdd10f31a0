#include "app/chamada/processadores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "app/chamada/contexto.h"
#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"

namespace tovra::app::chamada {

namespace {

detail::vez_thread& estado() noexcept {
  thread_local detail::vez_thread e;
  return e;
}

void sair_da_vez() noexcept {
  auto& e = estado();
  if (++e.fora != 1 || e.atual == nullptr || !e.dentro) return;
  e.atual->sair();
  e.dentro = false;
}

void voltar_a_vez(processadores::prioridade p) {
  auto& e = estado();
  if (--e.fora != 0 || e.atual == nullptr || e.dentro) return;
  // A call whose exchange went out is past the door, whatever it holds now.
  if (envio_feito()) e.admitida = true;
  if (e.admitida && p == processadores::prioridade::nova) p = processadores::prioridade::admitida;
  e.atual->entrar(p, e.linha);
  e.dentro = true;
}

// The exchanges with the tax authority are waits of their call; back from
// one, it goes ahead of the calls not yet admitted.
void antes_da_espera() noexcept { sair_da_vez(); }
void depois_da_espera() noexcept { voltar_a_vez(processadores::prioridade::admitida); }

void registrar_espera_da_troca() {
  static const bool feito = [] {
    velk::erp::v10::erfb::nfe::servico::definir_espera_da_troca({&antes_da_espera, &depois_da_espera});
    return true;
  }();
  (void)feito;
}

}  // namespace

processadores::processadores(std::size_t maximo, std::chrono::steady_clock::duration envelhecimento) noexcept
    : maximo_(std::max<std::size_t>(maximo, 1)), envelhecimento_(envelhecimento) {}

void processadores::entrar(prioridade p, linha l) {
  std::unique_lock<std::mutex> trava(mutex_);
  // A free turn goes to whoever asks only when nobody waits for one.
  if (p == prioridade::imediata || (em_uso_ < maximo_ && esperando_ == 0)) {
    ++em_uso_;
    return;
  }
  fila::lugar eu;
  eu.carga = relogio::now();
  ++esperando_;
  if (p == prioridade::admitida) {
    auto& a = admitidas_[l % quantas_linhas];
    if (!a.na_roda) {
      // The line joins the round at its end.
      a.na_roda = true;
      a.proxima = nullptr;
      (roda_fim_ != nullptr ? roda_fim_->proxima : roda_inicio_) = &a;
      roda_fim_ = &a;
    }
    a.espera.aguardar(trava, eu);
  } else {
    novas_.aguardar(trava, eu);
  }
  // Served: the turn handed over is this thread's now that it runs.
  --a_caminho_;
  ++em_uso_;
}

void processadores::sair() noexcept {
  std::unique_lock<std::mutex> trava(mutex_);
  if (em_uso_ > 0) --em_uso_;
  servir(trava);
}

void processadores::servir(std::unique_lock<std::mutex>&) noexcept {
  // A turn handed to a waiter counts as in use once its thread runs: until
  // the system wakes it, a thread already running may take the turn that is
  // free, so that no processor stands idle while the woken one is on its
  // way. The waiters are never handed more turns than the bound.
  while (em_uso_ + a_caminho_ < maximo_ && esperando_ > 0) {
    fila::lugar* l = nullptr;
    const bool nova_antiga = !novas_.vazia() && !ultima_nova_ &&
                             relogio::now() - novas_.primeiro()->carga >= envelhecimento_;
    if (roda_inicio_ == nullptr || nova_antiga) {
      l = novas_.servir();
      ultima_nova_ = true;
    } else {
      // The line at the head of the round serves its first, and goes to
      // the round's end while it has more.
      fila_admitidas* a = roda_inicio_;
      roda_inicio_ = a->proxima;
      if (roda_inicio_ == nullptr) roda_fim_ = nullptr;
      l = a->espera.servir();
      if (a->espera.vazia()) {
        a->na_roda = false;
      } else {
        a->proxima = nullptr;
        (roda_fim_ != nullptr ? roda_fim_->proxima : roda_inicio_) = a;
        roda_fim_ = a;
      }
      ultima_nova_ = false;
    }
    if (l == nullptr) return;
    --esperando_;
    ++a_caminho_;
    fila::acordar(*l);
  }
}

std::size_t processadores::maximo() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return maximo_;
}

std::size_t processadores::em_uso() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return em_uso_;
}

std::size_t processadores::esperando() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return esperando_;
}

std::size_t processadores_disponiveis() noexcept {
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  if (::sched_getaffinity(0, sizeof(conjunto), &conjunto) == 0) {
    const int n = CPU_COUNT(&conjunto);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

processadores& processadores_chamadas() {
  // Never destroyed: a call may still give its turn back while the process ends.
  static auto* const instancia = new processadores(processadores_disponiveis());
  return *instancia;
}

vez::vez(processadores& p, processadores::prioridade inicial, processadores::linha l) : anterior_(estado()) {
  registrar_espera_da_troca();
  p.entrar(inicial, l);
  estado() = {&p, true, 0, inicial != processadores::prioridade::nova, l};
}

vez::~vez() {
  auto& e = estado();
  if (e.atual != nullptr && e.dentro) e.atual->sair();
  e = anterior_;
}

void admitir_chamada(processadores::linha l) noexcept {
  auto& e = estado();
  if (e.atual == nullptr) return;
  e.admitida = true;
  if (l != 0) e.linha = l;
}

fora_dos_processadores::fora_dos_processadores(processadores::prioridade volta) noexcept : volta_(volta) {
  sair_da_vez();
}

fora_dos_processadores::~fora_dos_processadores() { voltar_a_vez(volta_); }

void pausar(std::chrono::steady_clock::duration d) {
  const fora_dos_processadores fora;
  std::this_thread::sleep_for(d);
}

}  // namespace tovra::app::chamada
