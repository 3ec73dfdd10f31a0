#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/mudar_ambiente.pb.h"
#include "tovra/grpc/response/empresa/mudar_ambiente.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Switches a company between homologation and production.
class mudar_ambiente final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService, tovra::grpc::request::empresa::MudarAmbiente,
                             tovra::grpc::response::empresa::MudarAmbiente> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestMudarAmbiente(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<mudar_ambiente>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
