#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/cadastrar.pb.h"
#include "tovra/grpc/response/empresa/cadastrar.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Registers a company with its group and its certificate.
class cadastrar final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService, tovra::grpc::request::empresa::Cadastrar,
                             tovra::grpc::response::empresa::Cadastrar> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestCadastrar(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<cadastrar>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
