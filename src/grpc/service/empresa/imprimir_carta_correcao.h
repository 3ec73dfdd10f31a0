#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/imprimir_carta_correcao.pb.h"
#include "tovra/grpc/response/empresa/imprimir_carta_correcao.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Queues a print job of a document's correction letter.
class imprimir_carta_correcao final : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                                                             tovra::grpc::request::empresa::ImprimirCartaCorrecao,
                                                             tovra::grpc::response::empresa::ImprimirCartaCorrecao> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestImprimirCartaCorrecao(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<imprimir_carta_correcao>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
