#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/cancelar.pb.h"
#include "tovra/grpc/response/doce/cancelar.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Cancels an authorised document at once through the tax authority.
class cancelar final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService, tovra::grpc::request::doce::Cancelar,
                             tovra::grpc::response::doce::Cancelar> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestCancelar(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<cancelar>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
