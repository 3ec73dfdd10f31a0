#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/perda_durante_transporte.pb.h"
#include "tovra/grpc/response/doce/evento_ibs_cbs.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// The IBS/CBS event of a loss during transport.
class perda_durante_transporte final : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                                                              tovra::grpc::request::doce::PerdaDuranteTransporte,
                                                              tovra::grpc::response::doce::EventoIbsCbs> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestPerdaDuranteTransporte(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<perda_durante_transporte>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
