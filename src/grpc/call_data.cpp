#include "grpc/call_data.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <new>
#include <unordered_set>
#include <utility>

#include "app/chamada/contexto.h"
#include "app/chamada/envios.h"
#include "app/chamada/ritmo.h"
#include "app/chamada/trabalhadores.h"
#include "app/log/categorias.h"
#include "app/status/chamada_result_category.h"
#include "app/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "grpc/respostas_adiadas.h"
#include "servico/chamada.h"
#include "velk/log/logger.h"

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

// The tag of the word that a call is done: the object's address with its
// lowest bit set, which no object address has.
void* etiqueta_fim(base_call_data* objeto) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(static_cast<void*>(objeto)) | 1u);
}

// The client of a call, as the service layer asks it.
class cliente_grpc final : public tovra::app::chamada::cliente {
 public:
  explicit cliente_grpc(const base_call_data& chamada) noexcept : chamada_(chamada) {}
  bool aguardando() const noexcept override { return chamada_.cliente_aguardando(); }

 private:
  const base_call_data& chamada_;
};

}  // namespace

void tratar_evento(void* tag, bool ok) {
  if (tag == nullptr) return;
  const auto bits = reinterpret_cast<std::uintptr_t>(tag);
  if ((bits & 1u) != 0) {
    static_cast<base_call_data*>(reinterpret_cast<void*>(bits & ~std::uintptr_t{1}))->fim_notificado();
    return;
  }
  static_cast<base_call_data*>(tag)->proceed(ok);
}

::grpc::Status status_falha(const velk::core::v6::result::stack& stack) { return detail::cancelado(stack); }

base_call_data::base_call_data(::grpc::ServerCompletionQueue* fila) : fila_(fila), registro_(registro_da(fila)) {
  std::lock_guard<std::mutex> trava(registro_.mutex);
  registro_.cancelaveis.insert(this);
  ++registro_.vivos;
}

bool base_call_data::cliente_aguardando() const noexcept { return !cancelado_.load(); }

void base_call_data::fim_notificado() {
  std::unique_lock<std::mutex> trava(mutex_);
  // The word has come: the context now tells a cancelled call apart.
  cancelado_ = contexto_ != nullptr && contexto_->IsCancelled();
  fim_recebido_ = true;
  if (!aguardando_fim_) return;
  trava.unlock();
  liberar();
}

void base_call_data::destruir() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    if (iniciada_.load() && !fim_recebido_) {
      aguardando_fim_ = true;
      return;
    }
  }
  liberar();
}

void base_call_data::criar_sucessor() noexcept {
  try {
    spawn();
    sem_sucessor_ = false;
    return;
  } catch (...) {
    sem_sucessor_ = true;
  }
  try {
    velk::log::v6::error(tovra::app::log::categoria::grpc_error, "Falha ao preparar a próxima chamada do método")
            .add_argument("error_description", "out-of-memory")
        << velk::log::v6::flush;
  } catch (...) {
  }
}

void base_call_data::liberar() {
  if (sem_sucessor_) criar_sucessor();
  registro_fila& registro = registro_;
  {
    std::lock_guard<std::mutex> trava(registro.mutex);
    registro.cancelaveis.erase(this);
  }
  delete this;
  std::lock_guard<std::mutex> trava(registro.mutex);
  if (--registro.vivos == 0) registro.vazio.notify_all();
}

void base_call_data::cancelar_se_preso(std::chrono::steady_clock::time_point agora,
                                       std::chrono::milliseconds espera) noexcept {
  if (!iniciada_.load()) return;
  if (!fluxo()) {
    const std::int64_t desde = respondendo_desde_.load();
    if (desde == 0 || agora_ms(agora) - desde <= espera.count()) return;
  }
  // The stop's watch runs this: a failure to allocate costs the call another round.
  cancelar_sem_excecao();
}

bool base_call_data::em_curso(std::chrono::steady_clock::time_point agora, std::chrono::milliseconds espera) const {
  if (!iniciada_.load() || fluxo()) return false;
  const std::int64_t desde = respondendo_desde_.load();
  return desde == 0 || agora_ms(agora) - desde <= espera.count();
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

bool chamadas_em_curso(::grpc::ServerCompletionQueue* fila, std::chrono::milliseconds espera) {
  auto& registro = registro_da(fila);
  const auto agora = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> trava(registro.mutex);
  for (const base_call_data* objeto : registro.cancelaveis)
    if (objeto->em_curso(agora, espera)) return true;
  return false;
}

template <class Passo>
bool base_call_data::executar(std::unique_lock<std::mutex>& trava, estado durante, Passo&& passo) {
  estado_ = durante;
  trava.unlock();
  const estado seguinte = passo();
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

base_call_data::porta base_call_data::passar_pela_porta() noexcept {
  tovra::app::chamada::esquecer_documento_recusado();
  try {
    return admitir();
  } catch (...) {
    return respondida_.load() ? porta::respondida : porta::seguir;
  }
}

base_call_data::porta base_call_data::admitida_em(const tovra::app::chamada::endpoint& e) noexcept {
  linha_ = tovra::app::chamada::linha_de(e);
  return porta::admitida;
}

void base_call_data::recusar_na_porta() { recusar_na_porta(tovra::app::chamada::atraso_de_recusa()); }

void base_call_data::recusar_na_porta(std::chrono::milliseconds ritmo) {
  namespace ch = tovra::app::chamada;
  const auto doc = ch::envios_por_endpoint::documento_recusado();
  // Unpaced too, the line may hold a document back at its turn.
  if (doc != 0 && !de_novo_) ritmo = ch::envios_chamadas().atraso_na_fila(doc, ritmo);
  if (ritmo.count() > 0 && !de_novo_) {
    const auto agora = std::chrono::system_clock::now();
    const auto limite = prazo();
    const auto atraso =
        limite <= agora ? std::chrono::milliseconds(0)
                        : std::min(ritmo, std::chrono::duration_cast<std::chrono::milliseconds>((limite - agora) / 4));
    auto& adiadas = respostas_adiadas::do_processo();
    if (atraso.count() > 0 &&
        adiadas.adiar(this, &base_call_data::responder_no_tempo, std::chrono::steady_clock::now() + atraso)) {
      // Held: the door's thread has not left the call, which cannot be
      // answered before it has.
      documento_ = doc;
      if (documento_ != 0 && ch::envios_chamadas().aguardar(documento_, {&base_call_data::acordar, this}) ==
                                 ch::envios_por_endpoint::espera::vez_chegou)
        adiadas.adiantar(this);
      return;
    }
  }
  responder_recusa();
}

void base_call_data::acordar(void* chamada) noexcept { respostas_adiadas::do_processo().adiantar(chamada); }

void base_call_data::entrar() {
  auto motivo = tovra::app::chamada::trabalhadores::resultado::aceita;
  auto vaga = tovra::app::chamada::trabalhadores_chamadas().tomar(motivo);
  if (!vaga) return recusar_chamada(motivo);
  const porta decisao = passar_pela_porta();
  if (decisao == porta::respondida) return concluir_processo();
  entregar(std::move(vaga), decisao == porta::admitida);
}

bool base_call_data::responder_no_tempo(void* chamada, bool acordada) noexcept {
  auto* objeto = static_cast<base_call_data*>(chamada);
  std::unique_lock<std::mutex> trava(objeto->mutex_);
  // Held, the call has no operation pending: it is answering once the
  // door's thread has left it.
  if (objeto->estado_ != respondendo) return false;
  if (objeto->documento_ != 0)
    tovra::app::chamada::envios_chamadas().desistir(std::exchange(objeto->documento_, 0), objeto);
  if (acordada) {
    // Its turn: through the bounds and the door again, as a call that
    // arrives; the work's end sets the next state.
    objeto->estado_ = processando;
    objeto->de_novo_ = true;
    trava.unlock();
    objeto->entrar();
    return true;
  }
  // As an event of the call: its answer's event comes through the queue.
  objeto->executar(trava, verificando, [objeto] {
    objeto->responder_recusa_adiada();
    return respondendo;
  });
  return true;
}

void base_call_data::responder_recusa_adiada() noexcept {
  try {
    responder_recusa();
    return;
  } catch (...) {
  }
  sem_resposta();
}

void base_call_data::entregar(tovra::app::chamada::trabalhadores::vaga vaga, bool admitida) {
  namespace ch = tovra::app::chamada;
  auto aceita = ch::trabalhadores::resultado::sem_thread;
  try {
    aceita = ch::trabalhadores_chamadas().submeter(
        std::move(vaga), [this] { trabalhar(); },
        admitida ? ch::processadores::prioridade::admitida : ch::processadores::prioridade::nova, linha_);
  } catch (...) {
    // No memory to hand the work over: refused as a worker that could not be made.
  }
  if (aceita == ch::trabalhadores::resultado::aceita) return;
  recusar_chamada(aceita);
}

void base_call_data::recusar_chamada(tovra::app::chamada::trabalhadores::resultado motivo) {
  namespace ch = tovra::app::chamada;
  using stack = velk::core::v6::result::stack;
  using categoria = tovra::app::status::chamada_result_category;
  switch (motivo) {
    case ch::trabalhadores::resultado::limite:
      responder_falha([](stack& s, std::size_t limite) { velk::core::v6::result::push<categoria, 1>(s, limite); },
                      ch::trabalhadores_chamadas().maximo());
      break;
    case ch::trabalhadores::resultado::sem_thread:
      responder_falha([](stack& s, std::size_t) { velk::core::v6::result::push<categoria, 6>(s); }, 0);
      break;
    default:
      responder_falha([](stack& s, std::size_t) { velk::core::v6::result::push<categoria, 4>(s); }, 0);
      break;
  }
  concluir_processo();
}

void base_call_data::trabalhar() noexcept {
  const char* falha = nullptr;
  {
    const cliente_grpc cliente(*this);
    const tovra::app::chamada::escopo escopo(cliente, prazo());
    try {
      process();
    } catch (const std::bad_alloc&) {
      falha = "out-of-memory";
    } catch (...) {
      falha = "exception";
    }
  }
  if (falha != nullptr && !respondida_.load()) {
    responder_falha(
        [](velk::core::v6::result::stack& s, std::size_t) {
          velk::core::v6::result::push<tovra::app::status::geral_result_category, 1>(s, "process",
                                                                                     "out-of-memory or exception");
        },
        0);
  } else if (falha != nullptr && !postada_.load()) {
    // The answer's post threw: no second one, but the call ends, and with it
    // the operation gRPC may have taken.
    cancelar_sem_excecao();
  }
  if (falha != nullptr) {
    try {
      velk::log::v6::error(tovra::app::log::categoria::grpc_error, "Falha ao executar o processo da requisição")
              .add_argument("error_description", falha)
          << velk::log::v6::flush;
    } catch (...) {
    }
  }
  // The work's database sessions go back as its answer leaves, and those
  // of an abandoned call's give-back before the worker takes other work.
  tovra::app::servico::etapa_concluida();
  concluir_processo();
  tovra::app::servico::etapa_concluida();
}

void base_call_data::responder_falha(void (*motivo)(velk::core::v6::result::stack&, std::size_t),
                                     std::size_t argumento) noexcept {
  try {
    velk::core::v6::result::stack s;
    motivo(s, argumento);
    recusar(s);
    return;
  } catch (...) {
  }
  sem_resposta();
}

void base_call_data::sem_resposta() noexcept {
  cancelar_sem_excecao();
  if (respondida_.load()) return;
  try {
    alarme_.Set(fila_, std::chrono::system_clock::now(), this);
  } catch (...) {
  }
}

void base_call_data::cancelar_sem_excecao() noexcept {
  try {
    cancelar();
  } catch (...) {
  }
}

void base_call_data::concluir_processo() {
  respondendo_desde_ = agora_ms(std::chrono::steady_clock::now());
  std::unique_lock<std::mutex> trava(mutex_);
  if (morto_) {
    trava.unlock();
    abandoned();
    destruir();
    return;
  }
  estado_ = respondendo;
}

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
        if (contexto_ != nullptr) contexto_->AsyncNotifyWhenDone(etiqueta_fim(this));
        request();
        return aguardando;
      });
      return;
    case aguardando:
      // The door runs here, the work on a worker; the work's end sets the
      // next state, and an event that comes before is queued again
      // meanwhile.
      iniciada_ = true;
      estado_ = processando;
      trava.unlock();
      criar_sucessor();
      entrar();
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
