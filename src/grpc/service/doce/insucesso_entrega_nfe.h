#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/insucesso_entrega_nfe.pb.h"
#include "tovra/grpc/response/doce/insucesso_entrega_nfe.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Sends the delivery-failure event of a stored NF-e.
class insucesso_entrega_nfe final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService, tovra::grpc::request::doce::InsucessoEntregaNfe,
                             tovra::grpc::response::doce::InsucessoEntregaNfe> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestInsucessoEntregaNfe(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<insucesso_entrega_nfe>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
