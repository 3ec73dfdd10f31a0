// The cost of one unary call through the project's gRPC server (call object,
// state machine, successor per call) against a minimal asynchronous echo
// server on the same gRPC library, both on loopback in the same run; the
// counter "razao" is the first over the second.
#include <benchmark/benchmark.h>

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <thread>

#include "grpc/call_data.h"
#include "grpc/server.h"
#include "grpc/service_manager_interface.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/info.grpc.pb.h"

namespace {

namespace app_grpc = tovra::app::grpc;
namespace svc = tovra::grpc::service;
using clock_type = std::chrono::steady_clock;

// A cheap method: the answer is a fixed text.
class versao final
    : public app_grpc::unary_call_data<svc::Info::AsyncService, tovra::grpc::request::info::ObterVersaoTovra,
                                       tovra::grpc::response::info::ObterVersaoTovra> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestObterVersaoTovra(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { app_grpc::criar<versao>(service_, cq_); }
  void process() override {
    response_.set_versao_tovra("2.13.1");
    finish(::grpc::Status::OK);
  }
};

class gestor final : public app_grpc::service_manager_interface {
 public:
  void register_services(::grpc::ServerBuilder& b) override { b.RegisterService(&info_); }
  void start(::grpc::ServerCompletionQueue* fila) override { app_grpc::criar<versao>(&info_, fila); }

 private:
  svc::Info::AsyncService info_;
};

// The anchor: one generic call at a time, answered with a fixed message by
// one polling thread, without state machine or successor objects.
class eco {
 public:
  eco() {
    ::grpc::ServerBuilder b;
    b.AddListeningPort("127.0.0.1:0", ::grpc::InsecureServerCredentials(), &porta_);
    b.RegisterAsyncGenericService(&servico_);
    fila_ = b.AddCompletionQueue();
    servidor_ = b.BuildAndStart();
    tovra::grpc::response::info::ObterVersaoTovra r;
    r.set_versao_tovra("2.13.1");
    resposta_ = r.SerializeAsString();
    thread_ = std::thread([this] { laco(); });
  }
  ~eco() {
    servidor_->Shutdown();
    fila_->Shutdown();
    thread_.join();
  }
  std::uint16_t porta() const { return static_cast<std::uint16_t>(porta_); }

 private:
  struct chamada {
    ::grpc::GenericServerContext ctx;
    ::grpc::GenericServerAsyncReaderWriter stream{&ctx};
    ::grpc::ByteBuffer pedido;
    int passo = 0;
  };
  void pedir() {
    atual_ = new chamada;
    servico_.RequestCall(&atual_->ctx, &atual_->stream, fila_.get(), fila_.get(), atual_);
  }
  void laco() {
    pedir();
    void* tag = nullptr;
    bool ok = false;
    while (fila_->Next(&tag, &ok)) {
      auto* c = static_cast<chamada*>(tag);
      if (!ok) {
        delete c;
        continue;
      }
      if (c->passo == 0) {
        pedir();
        c->passo = 1;
        c->stream.Read(&c->pedido, c);
      } else if (c->passo == 1) {
        c->passo = 2;
        ::grpc::Slice fatia(resposta_);
        c->stream.WriteAndFinish(::grpc::ByteBuffer(&fatia, 1), ::grpc::WriteOptions(), ::grpc::Status::OK, c);
      } else {
        delete c;
      }
    }
  }
  ::grpc::AsyncGenericService servico_;
  std::unique_ptr<::grpc::ServerCompletionQueue> fila_;
  std::unique_ptr<::grpc::Server> servidor_;
  std::string resposta_;
  chamada* atual_ = nullptr;
  int porta_ = 0;
  std::thread thread_;
};

double medir(svc::Info::Stub& stub, int n) {
  const auto inicio = clock_type::now();
  for (int i = 0; i < n; ++i) {
    ::grpc::ClientContext ctx;
    tovra::grpc::request::info::ObterVersaoTovra req;
    tovra::grpc::response::info::ObterVersaoTovra resp;
    if (!stub.ObterVersaoTovra(&ctx, req, &resp).ok()) return -1;
  }
  return std::chrono::duration<double, std::micro>(clock_type::now() - inicio).count() / n;
}

void BM_chamada_unaria(benchmark::State& state) {
  app_grpc::server servidor(tovra::configuration::type::service::endpoint{0, 1, "127.0.0.1"},
                            std::make_unique<gestor>());
  auto porta = servidor.start();
  if (!porta.has_value()) {
    state.SkipWithError("server did not start");
    return;
  }
  eco ancora;
  svc::Info::Stub tovra_stub(tovra::test::grpc::canal(porta.value()));
  svc::Info::Stub eco_stub(tovra::test::grpc::canal(ancora.porta()));
  const int n = static_cast<int>(state.range(0));
  double soma_tovra = 0, soma_eco = 0;
  for (auto _ : state) {
    // Alternated, so that both see the same machine load.
    soma_eco += medir(eco_stub, n);
    soma_tovra += medir(tovra_stub, n);
  }
  const auto k = static_cast<double>(state.iterations());
  state.counters["tovra_us"] = soma_tovra / k;
  state.counters["eco_us"] = soma_eco / k;
  state.counters["razao"] = soma_eco > 0 ? soma_tovra / soma_eco : 0;
  servidor.stop();
}

BENCHMARK(BM_chamada_unaria)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
