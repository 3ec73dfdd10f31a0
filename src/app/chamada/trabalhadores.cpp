#include "app/chamada/trabalhadores.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "app/chamada/processadores.h"
#include "app/log/categorias.h"
#include "velk/log/logger.h"

namespace tovra::app::chamada {

trabalhadores::trabalhadores(std::size_t maximo, std::chrono::milliseconds ociosidade, processadores* vez,
                             std::size_t pilha) noexcept
    : maximo_(std::max<std::size_t>(maximo, 1)), ociosidade_(ociosidade), vez_(vez), pilha_(pilha) {}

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

void trabalhadores::empilhar(trabalhador& t) noexcept {
  t.abaixo = topo_;
  t.acima = nullptr;
  if (topo_ != nullptr) topo_->acima = &t;
  topo_ = &t;
  t.ocioso = true;
}

void trabalhadores::desempilhar(trabalhador& t) noexcept {
  if (!t.ocioso) return;
  if (t.acima != nullptr)
    t.acima->abaixo = t.abaixo;
  else
    topo_ = t.abaixo;
  if (t.abaixo != nullptr) t.abaixo->acima = t.acima;
  t.acima = t.abaixo = nullptr;
  t.ocioso = false;
}

trabalhadores::vaga::vaga(vaga&& outra) noexcept : dono_(std::exchange(outra.dono_, nullptr)) {}

trabalhadores::vaga::~vaga() {
  if (dono_ != nullptr) dono_->devolver();
}

void trabalhadores::devolver() noexcept {
  std::lock_guard<std::mutex> trava(mutex_);
  if (em_andamento_ > 0 && --em_andamento_ == 0) vazio_.notify_all();
}

trabalhadores::vaga trabalhadores::tomar(resultado& motivo) noexcept {
  std::unique_lock<std::mutex> trava(mutex_);
  if (parando_) {
    motivo = resultado::encerrando;
    return vaga();
  }
  if (em_andamento_ >= maximo_) {
    motivo = recusar(trava);
    return vaga();
  }
  ++em_andamento_;
  motivo = resultado::aceita;
  return vaga(this);
}

trabalhadores::resultado trabalhadores::submeter(tarefa t, processadores::prioridade inicial) noexcept {
  resultado motivo = resultado::aceita;
  vaga v = tomar(motivo);
  if (!v) return motivo;
  return submeter(std::move(v), std::move(t), inicial);
}

trabalhadores::resultado trabalhadores::submeter(vaga v, tarefa t, processadores::prioridade inicial,
                                                 processadores::linha linha) noexcept {
  recolher();
  std::unique_lock<std::mutex> trava(mutex_);
  if (parando_) {
    trava.unlock();
    return resultado::encerrando;
  }
  if (trabalhador* ocioso = topo_) {
    desempilhar(*ocioso);
    ocioso->proxima = std::move(t);
    ocioso->prioridade = inicial;
    ocioso->linha = linha;
    // The place goes with the task: the worker gives it back when it ends.
    v.dono_ = nullptr;
    ocioso->cv.notify_one();
    return resultado::aceita;
  }
  try {
    vivas_.emplace_front(this);
  } catch (...) {
    const auto r = sem_thread(trava, ENOMEM);
    if (trava.owns_lock()) trava.unlock();
    return r;
  }
  trabalhador& novo = vivas_.front();
  novo.eu = vivas_.begin();
  novo.proxima = std::move(t);
  novo.prioridade = inicial;
  novo.linha = linha;
  pthread_attr_t atributos;
  int erro = ::pthread_attr_init(&atributos);
  if (erro == 0) {
    erro = ::pthread_attr_setstacksize(&atributos, pilha_);
    if (erro == 0) erro = ::pthread_create(&novo.thread, &atributos, &trabalhadores::entrada, &novo);
    ::pthread_attr_destroy(&atributos);
  }
  if (erro != 0) {
    // What the task holds goes outside the lock.
    tarefa descartada = std::move(novo.proxima);
    vivas_.pop_front();
    const auto r = sem_thread(trava, erro);
    if (trava.owns_lock()) trava.unlock();
    descartada = nullptr;
    return r;
  }
  v.dono_ = nullptr;
  return resultado::aceita;
}

trabalhadores::resultado trabalhadores::recusar(std::unique_lock<std::mutex>& trava) noexcept {
  const limite_atingido recusa{maximo_};
  trava.unlock();
  aviso_limite_.contar(recusa);
  return resultado::limite;
}

trabalhadores::resultado trabalhadores::sem_thread(std::unique_lock<std::mutex>& trava, int erro) noexcept {
  const thread_recusada recusa{erro, vivas_.size()};
  trava.unlock();
  aviso_sem_thread_.contar(recusa);
  return resultado::sem_thread;
}

void trabalhadores::limite_atingido::escrever(std::size_t recusadas) const {
  velk::log::v6::warning(tovra::app::log::categoria::dfe_serverservice,
                         "Limite de {0} chamadas em andamento atingido: novas chamadas são recusadas até que outras "
                         "terminem",
                         static_cast<std::uint64_t>(limite))
          .add_argument("chamadas_recusadas", std::to_string(recusadas))
      << velk::log::v6::flush;
}

void trabalhadores::thread_recusada::escrever(std::size_t recusadas) const {
  velk::log::v6::error(tovra::app::log::categoria::dfe_serverservice,
                       "O servidor não conseguiu criar uma thread para a chamada: {0}",
                       std::string_view(std::strerror(erro)))
          .add_argument("chamadas_recusadas", std::to_string(recusadas))
          .add_argument("threads", std::to_string(threads))
      << velk::log::v6::flush;
}

void* trabalhadores::entrada(void* t) noexcept {
  auto* eu = static_cast<trabalhador*>(t);
  eu->dono->trabalhar(*eu);
  return nullptr;
}

void trabalhadores::executar(tarefa& t, processadores::prioridade p, processadores::linha l) noexcept {
  // A task answers its own failures; one that escapes ends the task, never the worker.
  try {
    if (vez_ != nullptr) {
      const vez turno(*vez_, p, l);
      t();
    } else {
      t();
    }
  } catch (...) {
  }
}

void trabalhadores::trabalhar(trabalhador& eu) noexcept {
  std::unique_lock<std::mutex> trava(mutex_);
  for (;;) {
    if (!eu.proxima) {
      if (parando_) break;
      empilhar(eu);
      eu.cv.wait_for(trava, ociosidade_, [&] { return static_cast<bool>(eu.proxima) || parando_; });
      desempilhar(eu);
      if (!eu.proxima) break;
    }
    tarefa t = std::move(eu.proxima);
    eu.proxima = nullptr;
    const auto prioridade = eu.prioridade;
    const auto linha = eu.linha;
    trava.unlock();
    executar(t, prioridade, linha);
    // What the task holds goes before the count does: a stop that saw the
    // count reach zero finds nothing of the call left.
    t = nullptr;
    trava.lock();
    if (--em_andamento_ == 0) vazio_.notify_all();
  }
  terminadas_.splice(terminadas_.end(), vivas_, eu.eu);
  vazio_.notify_all();
}

void trabalhadores::recolher() noexcept {
  std::list<trabalhador> prontas;
  {
    std::lock_guard<std::mutex> trava(mutex_);
    prontas.splice(prontas.end(), terminadas_);
  }
  for (auto& t : prontas) ::pthread_join(t.thread, nullptr);
}

void trabalhadores::encerrar() {
  std::lock_guard<std::mutex> trava(mutex_);
  parando_ = true;
  for (trabalhador* t = topo_; t != nullptr; t = t->abaixo) t->cv.notify_one();
}

void trabalhadores::parar() {
  {
    std::unique_lock<std::mutex> trava(mutex_);
    parando_ = true;
    for (trabalhador* t = topo_; t != nullptr; t = t->abaixo) t->cv.notify_one();
    vazio_.wait(trava, [this] { return em_andamento_ == 0 && vivas_.empty(); });
  }
  recolher();
}

trabalhadores& trabalhadores_chamadas() {
  // Never destroyed: a thread may still finish a call while the process ends.
  static auto* const instancia = new trabalhadores(1000, std::chrono::milliseconds(10000), &processadores_chamadas());
  return *instancia;
}

}  // namespace tovra::app::chamada
