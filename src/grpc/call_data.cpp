#include "grpc/call_data.h"

#include <chrono>
#include <list>
#include <thread>

namespace tovra::app::grpc {

namespace {

struct contador_fila {
  ::grpc::ServerCompletionQueue* fila;
  std::atomic<int> em_passo{0};
};

// A few queues for the life of the process; a list keeps the counters' addresses.
std::mutex mutex_filas;
std::list<contador_fila> filas;

std::atomic<int>& contador_da(::grpc::ServerCompletionQueue* fila) {
  std::lock_guard<std::mutex> trava(mutex_filas);
  for (auto& c : filas)
    if (c.fila == fila) return c.em_passo;
  return filas.emplace_back(fila).em_passo;
}

}  // namespace

base_call_data::base_call_data(::grpc::ServerCompletionQueue* fila) : fila_(fila), em_passo_(contador_da(fila)) {}

void aguardar_passos(::grpc::ServerCompletionQueue* fila) {
  auto& contador = contador_da(fila);
  while (contador.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

template <class Passo>
bool base_call_data::executar(std::unique_lock<std::mutex>& trava, estado durante, Passo&& passo) {
  estado_ = durante;
  ++em_passo_;
  trava.unlock();
  const estado seguinte = passo();
  trava.lock();
  --em_passo_;
  if (morto_) {
    trava.unlock();
    abandoned();
    delete this;
    return false;
  }
  estado_ = seguinte;
  return true;
}

// The event came while another thread is between two steps of this object:
// it comes back through the queue once that step has set the next state.
void base_call_data::reenfileirar() { alarme_.Set(fila_, std::chrono::system_clock::now(), this); }

void base_call_data::proceed(bool ok) {
  std::unique_lock<std::mutex> trava(mutex_);
  const bool ocupado = estado_ == pedindo || estado_ == processando || estado_ == verificando;
  if (!ok) {
    // A request cancelled at shutdown, a Finish not delivered or a failed
    // alarm: no further event of this object will come.
    if (ocupado) {
      morto_ = true;
      return;
    }
    trava.unlock();
    abandoned();
    delete this;
    return;
  }
  switch (estado_) {
    case construido:
      executar(trava, pedindo, [this] {
        request();
        return aguardando;
      });
      return;
    case aguardando:
      executar(trava, processando, [this] {
        spawn();
        process();
        return respondendo;
      });
      return;
    case respondendo: {
      bool completo = false;
      if (!executar(trava, verificando, [this, &completo] {
            completo = done();
            return completo ? finalizado : respondendo;
          }))
        return;
      if (!completo) return;
      trava.unlock();
      delete this;
      return;
    }
    case finalizado:
      trava.unlock();
      delete this;
      return;
    case pedindo:
    case processando:
    case verificando:
      reenfileirar();
      return;
  }
}

}  // namespace tovra::app::grpc
