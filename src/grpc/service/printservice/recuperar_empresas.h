#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/printservice/recuperar_empresas.pb.h"
#include "tovra/grpc/response/printservice/recuperar_empresas.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"

namespace tovra::app::grpc::service::printservice {

// The name, e-mail and state of each company a print-service client serves.
class recuperar_empresas final : public unary_call_data<tovra::grpc::service::PrintService::AsyncService,
                                                        tovra::grpc::request::printservice::RecuperarEmpresas,
                                                        tovra::grpc::response::printservice::RecuperarEmpresas> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestRecuperarEmpresas(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<recuperar_empresas>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::printservice
