#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/cancelamento/pedido_cancelamento.pb.h"
#include "tovra/grpc/response/cancelamento/pedido_cancelamento.pb.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"

namespace tovra::app::grpc::service::cancelamento {

// Stores a request to cancel a document later and answers its dates.
class pedido_cancelamento final : public unary_call_data<tovra::grpc::service::Cancelamento::AsyncService,
                                                         tovra::grpc::request::cancelamento::PedidoCancelamento,
                                                         tovra::grpc::response::cancelamento::PedidoCancelamento> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestPedidoCancelamento(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<pedido_cancelamento>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::cancelamento
