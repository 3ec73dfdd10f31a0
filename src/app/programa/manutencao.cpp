#include "app/programa/manutencao.h"

namespace tovra::app::dfe {

manutencao::manutencao(std::function<void()> expurgar, std::chrono::milliseconds intervalo)
    : expurgar_(std::move(expurgar)), intervalo_(intervalo) {}

manutencao::~manutencao() { parar(); }

void manutencao::iniciar() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    parando_ = false;
  }
  thread_ = std::thread([this] { executar(); });
}

void manutencao::parar() {
  {
    std::lock_guard lock(mutex_);
    parando_ = true;
  }
  acordar_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void manutencao::executar() {
  std::unique_lock lock(mutex_);
  while (!parando_) {
    lock.unlock();
    if (expurgar_) expurgar_();
    lock.lock();
    acordar_.wait_for(lock, intervalo_, [this] { return parando_; });
  }
}

}  // namespace tovra::app::dfe
