#include "grpc/respostas_adiadas.h"

#include <utility>

namespace tovra::app::grpc {

respostas_adiadas::respostas_adiadas(std::chrono::milliseconds passo) noexcept : passo_(passo) {}

respostas_adiadas::~respostas_adiadas() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    encerrar_ = true;
    mudou_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

respostas_adiadas& respostas_adiadas::do_processo() noexcept {
  static respostas_adiadas respostas;
  return respostas;
}

bool respostas_adiadas::adiar(void* chamada, resposta responder, relogio::time_point quando) noexcept {
  try {
    std::lock_guard<std::mutex> trava(mutex_);
    if (encerrar_) return false;
    if (!thread_.joinable()) thread_ = std::thread([this] { executar(); });
    fila_.emplace(quando, pendente{chamada, responder});
    // The thread wakes earlier only for an answer due before it would.
    if (quando + passo_ < despertar_) mudou_.notify_one();
    return true;
  } catch (...) {
    return false;
  }
}

void respostas_adiadas::responder_todas() noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  fila agora;
  while (!fila_.empty()) {
    auto no = fila_.extract(fila_.begin());
    no.key() = relogio::time_point::min();
    agora.insert(std::move(no));
  }
  fila_.swap(agora);
  mudou_.notify_one();
}

void respostas_adiadas::adiantar(const void* chamada) noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  for (auto it = fila_.begin(); it != fila_.end(); ++it) {
    if (it->second.chamada != chamada) continue;
    if (it->second.acordada) return;
    auto no = fila_.extract(it);
    no.key() = relogio::time_point::min();
    no.mapped().acordada = true;
    fila_.insert(std::move(no));
    if (despertar_ != relogio::time_point::min()) mudou_.notify_one();
    return;
  }
}

std::size_t respostas_adiadas::pendentes() const {
  std::lock_guard<std::mutex> trava(mutex_);
  return fila_.size() + respondendo_;
}

void respostas_adiadas::executar() noexcept {
  std::unique_lock<std::mutex> trava(mutex_);
  while (!encerrar_) {
    if (fila_.empty()) {
      despertar_ = relogio::time_point::max();
      mudou_.wait(trava);
      continue;
    }
    const auto agora = relogio::now();
    const auto primeira = fila_.begin()->first;
    if (primeira > agora) {
      // Late by up to a step, so that one wake-up answers all those due
      // within it.
      despertar_ = primeira + passo_;
      mudou_.wait_until(trava, despertar_);
      continue;
    }
    // Awake: an answer held meanwhile is looked at before the next sleep.
    despertar_ = relogio::time_point::min();
    // The nodes move between the maps, so that answering needs no memory.
    fila prontas;
    while (!fila_.empty() && fila_.begin()->first <= agora) prontas.insert(fila_.extract(fila_.begin()));
    respondendo_ = prontas.size();
    trava.unlock();
    fila ainda;
    while (!prontas.empty()) {
      auto no = prontas.extract(prontas.begin());
      if (no.mapped().responder(no.mapped().chamada, no.mapped().acordada)) continue;
      no.key() = relogio::now() + std::chrono::milliseconds(1);
      ainda.insert(std::move(no));
    }
    trava.lock();
    respondendo_ = 0;
    while (!ainda.empty()) fila_.insert(ainda.extract(ainda.begin()));
  }
}

}  // namespace tovra::app::grpc
