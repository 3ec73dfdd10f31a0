#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/cancelar_insucesso_entrega_nfe.pb.h"
#include "tovra/grpc/response/doce/cancelar_insucesso_entrega_nfe.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Cancels a delivery-failure event.
class cancelar_insucesso_entrega_nfe final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                             tovra::grpc::request::doce::CancelarInsucessoEntregaNfe,
                             tovra::grpc::response::doce::CancelarInsucessoEntregaNfe> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestCancelarInsucessoEntregaNfe(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<cancelar_insucesso_entrega_nfe>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
