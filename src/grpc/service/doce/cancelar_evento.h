#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/cancelar_evento.pb.h"
#include "tovra/grpc/response/doce/evento_ibs_cbs.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Cancels one of the six IBS/CBS events.
class cancelar_evento final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService, tovra::grpc::request::doce::CancelarEvento,
                             tovra::grpc::response::doce::EventoIbsCbs> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestCancelarEvento(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<cancelar_evento>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
