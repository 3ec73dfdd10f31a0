#include "grpc/call_data.h"

#include "servico/chamada.h"

#include <condition_variable>
#include <list>
#include <unordered_set>

namespace tovra::app::grpc {

struct registro_fila {
  explicit registro_fila(::grpc::ServerCompletionQueue* f) : fila(f) {}

  ::grpc::ServerCompletionQueue* fila;
  std::mutex mutex;
  std::condition_variable vazio;
  // The objects a stop may cancel; an object leaves it before it is freed.
  std::unordered_set<base_call_data*> cancelaveis;
  // Objects not yet freed; it reaches zero only after their destructors ran.
  std::size_t vivos = 0;
};

namespace {

// A few queues for the life of the process; a list keeps the registries' addresses.
std::mutex mutex_filas;
std::list<registro_fila> filas;

registro_fila& registro_da(::grpc::ServerCompletionQueue* fila) {
  std::lock_guard<std::mutex> trava(mutex_filas);
  for (auto& r : filas)
    if (r.fila == fila) return r;
  return filas.emplace_back(fila);
}

std::int64_t agora_ms(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

base_call_data::base_call_data(::grpc::ServerCompletionQueue* fila) : fila_(fila), registro_(registro_da(fila)) {
  std::lock_guard<std::mutex> trava(registro_.mutex);
  registro_.cancelaveis.insert(this);
  ++registro_.vivos;
}

void base_call_data::destruir() {
  registro_fila& registro = registro_;
  {
    std::lock_guard<std::mutex> trava(registro.mutex);
    registro.cancelaveis.erase(this);
  }
  delete this;
  std::lock_guard<std::mutex> trava(registro.mutex);
  if (--registro.vivos == 0) registro.vazio.notify_all();
}

void base_call_data::cancelar_se_preso(std::chrono::steady_clock::time_point agora, std::chrono::milliseconds espera) {
  if (!iniciada_.load()) return;
  if (!fluxo()) {
    const std::int64_t desde = respondendo_desde_.load();
    if (desde == 0 || agora_ms(agora) - desde <= espera.count()) return;
  }
  cancelar();
}

void aguardar_objetos(::grpc::ServerCompletionQueue* fila) {
  auto& registro = registro_da(fila);
  std::unique_lock<std::mutex> trava(registro.mutex);
  registro.vazio.wait(trava, [&] { return registro.vivos == 0; });
}

void cancelar_presos(::grpc::ServerCompletionQueue* fila, std::chrono::milliseconds espera) {
  auto& registro = registro_da(fila);
  const auto agora = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> trava(registro.mutex);
  for (base_call_data* objeto : registro.cancelaveis) objeto->cancelar_se_preso(agora, espera);
}

template <class Passo>
bool base_call_data::executar(std::unique_lock<std::mutex>& trava, estado durante, Passo&& passo) {
  estado_ = durante;
  trava.unlock();
  const estado seguinte = passo();
  // The step's database sessions go back before the thread waits again.
  tovra::app::servico::etapa_concluida();
  trava.lock();
  if (morto_) {
    trava.unlock();
    abandoned();
    destruir();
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
    destruir();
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
      iniciada_ = true;
      executar(trava, processando, [this] {
        spawn();
        const tovra::app::servico::prazo_da_chamada prazo_cliente(prazo());
        process();
        respondendo_desde_ = agora_ms(std::chrono::steady_clock::now());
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
      destruir();
      return;
    }
    case finalizado:
      trava.unlock();
      destruir();
      return;
    case pedindo:
    case processando:
    case verificando:
      reenfileirar();
      return;
  }
}

}  // namespace tovra::app::grpc
