#include "app/chamada/trabalhadores.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "app/log/categorias.h"
#include "velk/log/logger.h"

namespace tovra::app::chamada {

namespace {

constexpr std::chrono::seconds pausa_aviso_chamadas(10);

}  // namespace

trabalhadores::trabalhadores(std::size_t maximo, std::chrono::milliseconds ociosidade) noexcept
    : maximo_(std::max<std::size_t>(maximo, 1)), ociosidade_(ociosidade) {}

trabalhadores::~trabalhadores() { parar(); }

void trabalhadores::definir_maximo(std::size_t maximo) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  maximo_ = std::max<std::size_t>(maximo, 1);
}

std::size_t trabalhadores::maximo() const noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  return maximo_;
}

std::size_t trabalhadores::em_andamento() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return em_andamento_;
}

std::size_t trabalhadores::threads() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return vivas_.size();
}

trabalhadores::resultado trabalhadores::submeter(tarefa t) {
  recolher();
  std::unique_lock<std::mutex> trava(mutex_);
  if (parando_) return resultado::encerrando;
  if (em_andamento_ >= maximo_) return recusar(trava);
  fila_.push_back(std::move(t));
  ++em_andamento_;
  // Every task waiting has an idle thread of its own, or one is made for it.
  if (ociosas_ >= fila_.size()) {
    trava.unlock();
    trabalho_.notify_one();
    return resultado::aceita;
  }
  try {
    vivas_.emplace_front();
    auto eu = vivas_.begin();
    *eu = std::thread([this, eu] { trabalhar(eu); });
  } catch (const std::system_error&) {
    vivas_.pop_front();
    fila_.pop_back();
    --em_andamento_;
    return recusar(trava);
  }
  return resultado::aceita;
}

// The line comes at most once per pause, with how many calls were refused
// since the one before.
trabalhadores::resultado trabalhadores::recusar(std::unique_lock<std::mutex>& trava) {
  ++recusadas_;
  const auto agora = std::chrono::steady_clock::now();
  if (ultimo_aviso_ && agora - *ultimo_aviso_ < pausa_aviso_chamadas) return resultado::limite;
  ultimo_aviso_ = agora;
  const std::size_t recusadas = std::exchange(recusadas_, 0);
  const std::size_t limite = maximo_;
  trava.unlock();
  try {
    velk::log::v6::warning(tovra::app::log::categoria::dfe_serverservice,
                           "Limite de {0} chamadas em andamento atingido: novas chamadas são recusadas até que outras "
                           "terminem",
                           static_cast<std::uint64_t>(limite))
            .add_argument("chamadas_recusadas", std::to_string(recusadas))
        << velk::log::v6::flush;
  } catch (...) {
  }
  return resultado::limite;
}

void trabalhadores::trabalhar(std::list<std::thread>::iterator eu) {
  std::unique_lock<std::mutex> trava(mutex_);
  for (;;) {
    if (fila_.empty()) {
      ++ociosas_;
      const bool ha_tarefa = trabalho_.wait_for(trava, ociosidade_, [this] { return parando_ || !fila_.empty(); });
      --ociosas_;
      if (!ha_tarefa || fila_.empty()) break;
    }
    tarefa t = std::move(fila_.front());
    fila_.pop_front();
    trava.unlock();
    t();
    // What the task holds goes before the count does: a stop that saw the
    // count reach zero finds nothing of the call left.
    t = nullptr;
    trava.lock();
    if (--em_andamento_ == 0) vazio_.notify_all();
  }
  terminadas_.splice(terminadas_.end(), vivas_, eu);
  vazio_.notify_all();
}

void trabalhadores::recolher() {
  std::list<std::thread> prontas;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    prontas.splice(prontas.end(), terminadas_);
  }
  for (auto& t : prontas)
    if (t.joinable()) t.join();
}

void trabalhadores::encerrar() {
  std::lock_guard<std::mutex> trava(mutex_);
  parando_ = true;
  trabalho_.notify_all();
}

void trabalhadores::parar() {
  {
    std::unique_lock<std::mutex> trava(mutex_);
    parando_ = true;
    trabalho_.notify_all();
    vazio_.wait(trava, [this] { return em_andamento_ == 0 && vivas_.empty(); });
  }
  recolher();
}

trabalhadores& trabalhadores_chamadas() {
  // Never destroyed: a thread may still finish a call while the process ends.
  static auto* const instancia = new trabalhadores(1000);
  return *instancia;
}

}  // namespace tovra::app::chamada
