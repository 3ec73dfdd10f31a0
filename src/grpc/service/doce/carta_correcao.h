#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/carta_correcao.pb.h"
#include "tovra/grpc/response/doce/carta_correcao.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Sends a correction letter of a stored NF-e.
class carta_correcao final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService, tovra::grpc::request::doce::CartaCorrecao,
                             tovra::grpc::response::doce::CartaCorrecao> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestCartaCorrecao(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<carta_correcao>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
