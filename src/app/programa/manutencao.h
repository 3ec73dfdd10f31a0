#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovra::app::dfe {

// The fiscal server's maintenance thread: runs the purge at once and then
// once per interval, until parar(), which wakes it at once and joins it.
class manutencao {
 public:
  explicit manutencao(std::function<void()> expurgar, std::chrono::milliseconds intervalo = std::chrono::hours(24));
  manutencao(const manutencao&) = delete;
  manutencao& operator=(const manutencao&) = delete;
  ~manutencao();

  void iniciar();
  void parar();

 private:
  void executar();

  std::function<void()> expurgar_;
  std::chrono::milliseconds intervalo_;
  std::mutex mutex_;
  std::condition_variable acordar_;
  bool parando_ = false;
  std::thread thread_;
};

}  // namespace tovra::app::dfe
