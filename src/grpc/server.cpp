#include "grpc/server.h"

#include <absl/synchronization/mutex.h>
#include <grpc/grpc.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "grpc/call_data.h"
#include "grpc/detail/geral_result_category.h"
#include "grpc/respostas_adiadas.h"
#include "servico/chamada.h"
#include "velk/core/result.h"

namespace tovra::app::grpc {

namespace {

// Each event's handling may use the databases (an answer that went out
// settles a print-service claim, an abandoned one gives it back): the
// thread holds no session while it waits for the next.
void polling_loop(::grpc::ServerCompletionQueue* fila) {
  void* tag = nullptr;
  bool ok = false;
  while (fila->Next(&tag, &ok)) {
    // A failure the call's object could not answer (no memory) costs that
    // call, never the server.
    try {
      tratar_evento(tag, ok);
    } catch (...) {
    }
    tovra::app::servico::etapa_concluida();
  }
}

}  // namespace

server::server(tovra::configuration::type::service::endpoint endpoint,
               std::unique_ptr<service_manager_interface> manager)
    : endpoint_(std::move(endpoint)), manager_(std::move(manager)) {}

server::~server() {
  stop();
  cq_.reset();
  server_.reset();
  threads_.clear();
  manager_.reset();
}

velk::core::v6::expected<std::uint16_t> server::start() {
  // gRPC's locks are Abseil's, whose check of the order locks are taken in
  // (on in a build without NDEBUG, as Debian's is) takes one lock of the
  // whole process at every lock, so that every thread of every call would
  // queue on it, and maps memory for its graph as it grows, without which
  // it ends the process (an address-space limit reached).
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  ::grpc::ServerBuilder builder;
  int porta = 0;
  const std::string endereco = endpoint_.opt_endereco() + ":" + std::to_string(endpoint_.port());
  builder.AddListeningPort(endereco, ::grpc::InsecureServerCredentials(), &porta);
  builder.AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS, 60000);
  // gRPC shares a port with other sockets by default; a second server on
  // the same port must fail instead of taking half of the calls.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  manager_->register_services(builder);
  auto fila = builder.AddCompletionQueue();
  auto construido = builder.BuildAndStart();
  if (!construido || porta <= 0 || porta > 65535) {
    if (construido) construido->Shutdown();
    if (fila) {
      fila->Shutdown();
      void* tag = nullptr;
      bool ok = false;
      while (fila->Next(&tag, &ok)) {
      }
    }
    return detail::erro_escuta(endereco);
  }
  server_ = std::move(construido);
  cq_ = std::move(fila);
  porta_ = static_cast<std::uint16_t>(porta);
  for (int i = 0; i < objetos_por_metodo; ++i) manager_->start(cq_.get());
  for (std::uint32_t i = 0; i < endpoint_.process_threads(); ++i) threads_.emplace_back(polling_loop, cq_.get());
  return porta_;
}

void server::stop() {
  if (!server_ || parado_) return;
  parado_ = true;
  // The door's refusals held for their pace are answered now.
  respostas_adiadas::do_processo().responder_todas();
  // The gRPC server waits for every call in flight: a unary call gets its
  // answer (its own SEFAZ time-outs bound it). After a short grace the
  // streams are cancelled, as is an answer a client has not taken for as
  // long, so that a client that never reads cannot hold the stop; and once
  // no call is left to answer, the connections still open are closed: gRPC
  // would otherwise wait up to 20 s for each client to acknowledge the end
  // of its connection, which a client that is gone or does not read never
  // does.
  std::mutex mutex;
  std::condition_variable fim;
  bool desligado = false;
  const auto vigiar = [&] {
    std::unique_lock<std::mutex> trava(mutex);
    if (fim.wait_for(trava, carencia, [&] { return desligado; })) return;
    bool fechadas = false;
    do {
      trava.unlock();
      cancelar_presos(cq_.get(), carencia);
      if (!fechadas && !chamadas_em_curso(cq_.get(), carencia)) {
        grpc_server_cancel_all_calls(server_->c_server());
        fechadas = true;
      }
      trava.lock();
    } while (!fim.wait_for(trava, std::chrono::milliseconds(100), [&] { return desligado; }));
  };
  std::thread vigia;
  try {
    vigia = std::thread(vigiar);
  } catch (...) {
    // No thread for the watch: every call still in flight is cancelled
    // once the grace is over.
  }
  if (vigia.joinable())
    server_->Shutdown();
  else
    server_->Shutdown(std::chrono::system_clock::now() + carencia);
  {
    std::lock_guard<std::mutex> trava(mutex);
    desligado = true;
  }
  fim.notify_all();
  if (vigia.joinable()) vigia.join();
  // Objects whose calls ended may still be handling their last events; the
  // queue is shut down only when none is left to post on it.
  aguardar_objetos(cq_.get());
  cq_->Shutdown();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

}  // namespace tovra::app::grpc
