#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/imprimir.pb.h"
#include "tovra/grpc/response/empresa/imprimir.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Queues a print job of a stored document.
class imprimir final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService, tovra::grpc::request::empresa::Imprimir,
                             tovra::grpc::response::empresa::Imprimir> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestImprimir(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<imprimir>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
