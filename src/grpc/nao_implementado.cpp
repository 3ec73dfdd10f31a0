#include "grpc/nao_implementado.h"

#include <google/protobuf/descriptor.h>
#include <grpcpp/support/async_stream.h>
#include <grpcpp/support/async_unary_call.h>
#include <grpcpp/support/byte_buffer.h>

#include <algorithm>
#include <string>

#include "grpc/call_data.h"

namespace tovra::app::grpc {

namespace {

// The request operations by method index are protected members of the
// generated services' base; a pointer to them named through a derived class
// may be used on any service.
struct acesso : ::grpc::Service {
  static void pedir_unario(::grpc::Service& s, int indice, ::grpc::ServerContext* ctx, ::grpc::ByteBuffer* req,
                           ::grpc::internal::ServerAsyncStreamingInterface* stream, ::grpc::ServerCompletionQueue* fila,
                           void* tag) {
    auto operacao = &acesso::RequestAsyncUnary<::grpc::ByteBuffer>;
    (s.*operacao)(indice, ctx, req, stream, fila, fila, tag);
  }
  static void pedir_fluxo(::grpc::Service& s, int indice, ::grpc::ServerContext* ctx, ::grpc::ByteBuffer* req,
                          ::grpc::internal::ServerAsyncStreamingInterface* stream, ::grpc::ServerCompletionQueue* fila,
                          void* tag) {
    auto operacao = &acesso::RequestAsyncServerStreaming<::grpc::ByteBuffer>;
    (s.*operacao)(indice, ctx, req, stream, fila, fila, tag);
  }
};

const ::grpc::Status status_nao_implementado(::grpc::StatusCode::UNIMPLEMENTED, "Método não implementado");

// One call of a method without endpoint: the request bytes are taken as
// they are and the call is answered UNIMPLEMENTED.
class nao_implementado final : public base_call_data {
 public:
  nao_implementado(::grpc::Service* servico, int indice, bool fluxo, ::grpc::ServerCompletionQueue* fila)
      : base_call_data(fila),
        servico_(servico),
        indice_(indice),
        fluxo_(fluxo),
        fila_(fila),
        unario_(&ctx_),
        escritor_(&ctx_) {
    usar_contexto(&ctx_);
  }

  static void criar(::grpc::Service* servico, int indice, bool fluxo, ::grpc::ServerCompletionQueue* fila) {
    auto* objeto = new nao_implementado(servico, indice, fluxo, fila);
    static_cast<base_call_data*>(objeto)->proceed(true);
  }

 private:
  void request() override {
    if (fluxo_)
      acesso::pedir_fluxo(*servico_, indice_, &ctx_, &pedido_, &escritor_, fila_, this);
    else
      acesso::pedir_unario(*servico_, indice_, &ctx_, &pedido_, &unario_, fila_, this);
  }
  void spawn() override { criar(servico_, indice_, fluxo_, fila_); }
  bool fluxo() const override { return fluxo_; }
  void cancelar() override { ctx_.TryCancel(); }
  void process() override { terminar(status_nao_implementado); }
  void recusar(const velk::core::v6::result::stack& motivo) override { terminar(status_falha(motivo)); }
  void terminar(const ::grpc::Status& status) {
    resposta_iniciada();
    if (fluxo_)
      escritor_.Finish(status, this);
    else
      unario_.FinishWithError(status, this);
    resposta_postada();
  }

  ::grpc::Service* servico_;
  int indice_;
  bool fluxo_;
  ::grpc::ServerCompletionQueue* fila_;
  ::grpc::ServerContext ctx_;
  ::grpc::ByteBuffer pedido_;
  ::grpc::ServerAsyncResponseWriter<::grpc::ByteBuffer> unario_;
  ::grpc::ServerAsyncWriter<::grpc::ByteBuffer> escritor_;
};

}  // namespace

void iniciar_nao_implementados(::grpc::Service& servico, std::string_view nome_completo,
                               std::initializer_list<std::string_view> com_endpoint,
                               ::grpc::ServerCompletionQueue* fila) {
  const auto* descritor =
      google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(std::string(nome_completo));
  if (descritor == nullptr) return;
  for (int i = 0; i < descritor->method_count(); ++i) {
    const auto* metodo = descritor->method(i);
    const std::string_view nome = metodo->name();
    if (std::find(com_endpoint.begin(), com_endpoint.end(), nome) != com_endpoint.end()) continue;
    nao_implementado::criar(&servico, i, metodo->server_streaming(), fila);
  }
}

}  // namespace tovra::app::grpc
