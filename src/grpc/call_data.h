#pragma once

#include <grpcpp/alarm.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/async_stream.h>
#include <grpcpp/support/async_unary_call.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "app/chamada/envios.h"
#include "app/chamada/trabalhadores.h"
#include "velk/core/result.h"

namespace tovra::app::grpc {

// The live call objects of one completion queue (call_data.cpp).
struct registro_fila;

// One call of one method, from the moment it asks gRPC for the call until its
// answer has gone out. It is the tag of every operation it posts and owns
// itself: nobody else keeps its address.
//
// The polling thread hands every event to `proceed` with its ok flag. A failed
// event while another thread is inside a step marks the object dead; the
// thread that leaves the step destroys it, so no object is freed under a
// thread that is still inside it.
//
// Every object is registered with its queue from construction to
// destruction: a live object has an operation pending or is handling an
// event, so the queue may be shut down once none is left.
//
// The polling thread does not run the call's work: it hands `process` to
// the server's shared workers and goes back to the queue; past their bound
// the call is answered at once with the refusal (`recusar`). gRPC tells the
// object when its call is done (answered, cancelled by the client, or past
// its deadline) through a second tag; the object lives until both that tag
// and its last event came, and the work asks it whether its client still
// waits.
class base_call_data {
 public:
  explicit base_call_data(::grpc::ServerCompletionQueue* fila);
  base_call_data(const base_call_data&) = delete;
  base_call_data& operator=(const base_call_data&) = delete;
  virtual ~base_call_data() = default;

  void proceed(bool ok);

  // Whether the client is still there: the call not cancelled (by the
  // client, by gRPC for a lost connection or its deadline passed). Safe from
  // any thread while the call is processed; the work's context also ends
  // the wait at the deadline (prazo).
  bool cliente_aguardando() const noexcept;

  // During a stop: cancels the call when it is a stream that has begun, or
  // a unary call whose answer has been waiting to leave for longer than
  // `espera`. Called with the queue's registry locked, so the object cannot
  // be destroyed meanwhile.
  void cancelar_se_preso(std::chrono::steady_clock::time_point agora, std::chrono::milliseconds espera) noexcept;
  // During a stop: whether a stop must still wait for this call, a unary
  // call that has begun and not answered, or answered less than `espera`
  // ago. Called as cancelar_se_preso is.
  bool em_curso(std::chrono::steady_clock::time_point agora, std::chrono::milliseconds espera) const;

 protected:
  // Streams are cancelled at a stop once the grace is over; a unary call
  // gets its answer.
  virtual bool fluxo() const { return false; }
  // Cancels the call on the server side; only called once the call began.
  virtual void cancelar() = 0;
  // The client's deadline, the largest time point when it set none.
  virtual std::chrono::system_clock::time_point prazo() const { return std::chrono::system_clock::time_point::max(); }

  // Asks the service for the next call of this object's method.
  virtual void request() = 0;
  // The endpoint's work on the call that has arrived; posts exactly one
  // operation with this object as tag on every path.
  virtual void process() = 0;
  // Creates the object that waits for the next call of the method.
  virtual void spawn() = 0;
  // Called after each completed answer step; true when the answer is complete.
  virtual bool done() { return true; }
  // An event failed (the client left, the call was cancelled, the server
  // shuts down): what the object posted will not reach the client. Runs
  // once, outside the lock, right before the object is destroyed for it.
  virtual void abandoned() {}
  // Answers, in place of `process`, a call the workers did not take: posts
  // exactly one operation with this object as tag, as `process` does.
  virtual void recusar(const velk::core::v6::result::stack& motivo) = 0;

  // What the door made of a call that has arrived.
  enum class porta { seguir, admitida, respondida };
  // The door: the bounds' decisions that cost next to nothing (an
  // authorisation's place at its endpoint, from the head of its text), made
  // on the polling thread before any worker takes the call, so that a call
  // refused by a bound waits behind nothing and holds no place of the
  // calls. `respondida` when it answered the call (posting exactly one
  // operation, as `process` does); `admitida` when the call now holds a
  // place, which its work takes over and which puts it ahead of the calls
  // not yet admitted; `seguir` to leave every check to `process`.
  virtual porta admitir() { return porta::seguir; }
  // What admitir answers for a call that took its place at `e`: its work
  // waits for the processors in that endpoint's line.
  porta admitida_em(const tovra::app::chamada::endpoint& e) noexcept;
  // The door's refusal of the call, which then answers porta::respondida:
  // `responder_recusa` posts it now or, while the processors the server may
  // use are saturated, after the refusals' pace (ritmo.h), never later than
  // a quarter of the time left to the client's deadline. Meanwhile the call
  // holds no thread and no place; the held answers' thread posts it
  // (respostas_adiadas.h). A refusal for a full endpoint whose document's
  // turn comes meanwhile (a place kept for it, envios.h) goes back through
  // the bounds and the door at once instead, as a call that arrives, and
  // the door's refusal then goes out without a delay.
  void recusar_na_porta();
  // The same after the pace `ritmo`, bounded as above.
  void recusar_na_porta(std::chrono::milliseconds ritmo);
  // Posts the answer of the door's refusal, as `process` posts its answer.
  virtual void responder_recusa() {}

  // Set by the derived class that owns the call's context, before the first event.
  void usar_contexto(::grpc::ServerContext* contexto) noexcept { contexto_ = contexto; }
  // Said by the derived class right before it posts the call's answer (its
  // Finish or a stream's first Write): work that fails after it answers
  // nothing more, even when the post itself threw, since gRPC may have taken
  // the operation before it did and a second one would end the process.
  void resposta_iniciada() noexcept { respondida_.store(true); }
  // Said once that post returned.
  void resposta_postada() noexcept { postada_.store(true); }
  // Cancels the call, if gRPC has the memory for it.
  void cancelar_sem_excecao() noexcept;

 private:
  enum estado : int {
    construido = 0,
    pedindo = 1,
    aguardando = 2,
    processando = 3,
    respondendo = 4,
    verificando = 5,
    finalizado = 6,
  };

  // Runs one step outside the lock, then moves to `seguinte`; a death
  // marked meanwhile is honoured here. False when the object was destroyed.
  template <class Passo>
  bool executar(std::unique_lock<std::mutex>& trava, estado durante, Passo&& passo);
  void reenfileirar();
  // The door, with nothing escaping: a failure inside it leaves the call
  // to its work, unless it answered already.
  porta passar_pela_porta() noexcept;
  // Hands the call's work to the workers under its place among the calls
  // (ahead of the calls not yet admitted when `admitida`), or answers their
  // refusal.
  void entregar(tovra::app::chamada::trabalhadores::vaga vaga, bool admitida);
  // Answers the workers' refusal `motivo` of the call.
  void recusar_chamada(tovra::app::chamada::trabalhadores::resultado motivo);
  // Posts the door's refusal that was held; without memory for it the call
  // is cancelled and the alarm stands for its answer's event.
  void responder_recusa_adiada() noexcept;
  // The held answers' thread: posts the held refusal of the call
  // `chamada`, or takes the call through the door again when `acordada`;
  // false while the door's thread has not yet left the call.
  static bool responder_no_tempo(void* chamada, bool acordada) noexcept;
  // A place is kept for the held call `chamada`'s document.
  static void acordar(void* chamada) noexcept;
  // The bound of the calls, then the call's door, then a worker.
  void entrar();
  // Makes the object that waits for the method's next call (spawn); without
  // memory for it, this object tries again when it goes.
  void criar_sucessor() noexcept;
  // The work on the worker: `process`, and the answer of a failure that
  // left it before it answered.
  void trabalhar() noexcept;
  // Answers the call with the refusal or failure `motivo` builds; without
  // memory for it the call is cancelled, and the alarm posted in its place
  // unless the answer's post had begun (its own event may still come), so
  // that the object gets exactly one last event.
  void responder_falha(void (*motivo)(velk::core::v6::result::stack&, std::size_t), std::size_t argumento) noexcept;
  // An answer that could not be posted (no memory): the call is cancelled,
  // and the alarm posted in the answer's place unless its post had begun.
  void sem_resposta() noexcept;
  // The end of the work on whichever thread ran it: the answer is posted.
  void concluir_processo();
  // The call is done: from now on the client waits for nothing.
  void fim_notificado();
  // Frees the object once gRPC has said the call is done (at once when the
  // call never began, as no such word comes then).
  void destruir();
  // Leaves the queue's registry, then frees the object.
  void liberar();

  friend void tratar_evento(void* tag, bool ok);

  ::grpc::ServerCompletionQueue* fila_;
  registro_fila& registro_;
  std::mutex mutex_;
  // Set once the call has arrived; from then on the context may be cancelled.
  std::atomic<bool> iniciada_{false};
  // Steady-clock milliseconds since the answer was posted; 0 before.
  std::atomic<std::int64_t> respondendo_desde_{0};
  estado estado_ = construido;
  bool morto_ = false;
  // Under the mutex: gRPC said the call is done, and the object waits for that word to go.
  bool fim_recebido_ = false;
  bool aguardando_fim_ = false;
  std::atomic<bool> cancelado_{false};
  // The answer's post began, and returned.
  std::atomic<bool> respondida_{false};
  std::atomic<bool> postada_{false};
  // The object that waits for the method's next call could not be made
  // when this call arrived: it is made when this one goes.
  bool sem_sucessor_ = false;
  // The line of the processors the door admitted the call to.
  std::size_t linha_ = 0;
  // The document whose refusal is held, which a kept place wakes; and
  // whether the door is passed again, its refusal then answered at once.
  tovra::app::chamada::documento documento_ = 0;
  bool de_novo_ = false;
  ::grpc::ServerContext* contexto_ = nullptr;
  ::grpc::Alarm alarme_;
};

// Hands one event of the completion queue to the call object it belongs to.
void tratar_evento(void* tag, bool ok);

// The status of a failed stack, as the endpoints answer it (detail::cancelado).
::grpc::Status status_falha(const velk::core::v6::result::stack& stack);

// Once the gRPC server has shut down, the objects whose calls ended may still
// be handling their last events and post on the queue; it may be shut down
// only when none is left. Returns when no object of the queue is alive.
void aguardar_objetos(::grpc::ServerCompletionQueue* fila);

// Cancels, on the queue, the streams that have begun and the unary calls
// whose answer has waited to leave for longer than `espera`.
void cancelar_presos(::grpc::ServerCompletionQueue* fila, std::chrono::milliseconds espera);
// Whether a call of the queue is still em_curso.
bool chamadas_em_curso(::grpc::ServerCompletionQueue* fila, std::chrono::milliseconds espera);

// Creates a waiting call object of an endpoint class on the heap; it asks
// for its first call before this returns.
template <class Endpoint, class Service>
void criar(Service* servico, ::grpc::ServerCompletionQueue* fila) {
  auto* objeto = new Endpoint(servico, fila);
  static_cast<base_call_data*>(objeto)->proceed(true);
}

// What every endpoint of one method holds: the service it asks for calls,
// the queue, the call's context and its two messages.
template <class AsyncService, class Request, class Response>
class method_call_data : public base_call_data {
 public:
  method_call_data(AsyncService* servico, ::grpc::ServerCompletionQueue* fila)
      : base_call_data(fila), service_(servico), cq_(fila) {
    this->usar_contexto(&ctx_);
  }

 protected:
  void cancelar() override { ctx_.TryCancel(); }
  std::chrono::system_clock::time_point prazo() const override { return ctx_.deadline(); }

  AsyncService* service_;
  ::grpc::ServerCompletionQueue* cq_;
  ::grpc::ServerContext ctx_;
  Request request_;
  Response response_;
};

// The members every unary endpoint shares. An endpoint class supplies
// `request`, `spawn` and `process`.
template <class AsyncService, class Request, class Response>
class unary_call_data : public method_call_data<AsyncService, Request, Response> {
 public:
  unary_call_data(AsyncService* servico, ::grpc::ServerCompletionQueue* fila)
      : method_call_data<AsyncService, Request, Response>(servico, fila), responder_(&this->ctx_) {}

 protected:
  void finish(const ::grpc::Status& status) {
    this->resposta_iniciada();
    responder_.Finish(this->response_, status, this);
    this->resposta_postada();
  }
  void finish_error(const ::grpc::Status& status) {
    this->resposta_iniciada();
    responder_.FinishWithError(status, this);
    this->resposta_postada();
  }
  // The response message with OK; any other status goes out alone.
  void finish_status(const ::grpc::Status& status) {
    if (status.ok()) return finish(status);
    finish_error(status);
  }
  void recusar(const velk::core::v6::result::stack& motivo) override { finish_error(status_falha(motivo)); }

  ::grpc::ServerAsyncResponseWriter<Response> responder_;
};

// The members and the writing step of a server-streaming endpoint. The
// endpoint's `process` either rejects the call with `finish` or starts the
// stream with `send_next`; from then on each completed Write asks `next`
// for the following message, so exactly one operation is in flight and the
// messages leave in order. The call ends with the status `next` gives.
template <class AsyncService, class Request, class Response>
class server_stream_call_data : public method_call_data<AsyncService, Request, Response> {
 public:
  server_stream_call_data(AsyncService* servico, ::grpc::ServerCompletionQueue* fila)
      : method_call_data<AsyncService, Request, Response>(servico, fila), writer_(&this->ctx_) {}

 protected:
  // Fills the (cleared) message and answers true, or answers false with the
  // status that ends the stream.
  virtual bool next(Response& mensagem, ::grpc::Status& status) = 0;

  void finish(const ::grpc::Status& status) {
    finished_ = true;
    this->resposta_iniciada();
    writer_.Finish(status, this);
    this->resposta_postada();
  }
  void send_next() {
    this->response_.Clear();
    ::grpc::Status status;
    if (next(this->response_, status)) {
      this->resposta_iniciada();
      writer_.Write(this->response_, this);
      this->resposta_postada();
    } else {
      finish(status);
    }
  }

  ::grpc::ServerAsyncWriter<Response> writer_;

 private:
  bool fluxo() const final { return true; }
  void recusar(const velk::core::v6::result::stack& motivo) final { finish(status_falha(motivo)); }

  // The completion of the Finish ends the call; that of a Write posts the
  // next operation. `finished_` is only touched inside steps, which the
  // object's state keeps to one thread at a time. Without memory for the
  // next message the stream is cancelled: the object waits for the event of
  // an operation whose post had begun, and is done when none had.
  bool done() final {
    if (finished_) return true;
    bool postando = false;
    try {
      this->response_.Clear();
      ::grpc::Status status;
      const bool mais = next(this->response_, status);
      postando = true;
      if (mais) {
        writer_.Write(this->response_, this);
        return false;
      }
      finished_ = true;
      writer_.Finish(status, this);
      return false;
    } catch (...) {
    }
    this->cancelar_sem_excecao();
    return !postando;
  }

  bool finished_ = false;
};

}  // namespace tovra::app::grpc
