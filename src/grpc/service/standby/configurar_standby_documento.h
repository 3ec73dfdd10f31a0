#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/standby/configurar_standby_documento.pb.h"
#include "tovra/grpc/response/standby/configurar_standby_documento.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"

namespace tovra::app::grpc::service::standby {

// Puts one stored document in standby, or lifts it.
class configurar_standby_documento final
    : public unary_call_data<tovra::grpc::service::Standby::AsyncService,
                             tovra::grpc::request::standby::ConfigurarStandbyDocumento,
                             tovra::grpc::response::standby::ConfigurarStandbyDocumento> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestConfigurarStandbyDocumento(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<configurar_standby_documento>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::standby
