#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/standby/configurar_standby.pb.h"
#include "tovra/grpc/response/standby/configurar_standby.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"

namespace tovra::app::grpc::service::standby {

// Puts a company in standby at every tax-authority service for a number of
// minutes, or with 0 lifts it.
class configurar_standby final : public unary_call_data<tovra::grpc::service::Standby::AsyncService,
                                                        tovra::grpc::request::standby::ConfigurarStandby,
                                                        tovra::grpc::response::standby::ConfigurarStandby> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestConfigurarStandby(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<configurar_standby>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::standby
