#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/liberar_credito_presumido.pb.h"
#include "tovra/grpc/response/doce/evento_ibs_cbs.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// The IBS/CBS event that releases presumed credit.
class liberar_credito_presumido final : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                                                               tovra::grpc::request::doce::LiberarCreditoPresumido,
                                                               tovra::grpc::response::doce::EventoIbsCbs> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestLiberarCreditoPresumido(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<liberar_credito_presumido>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
