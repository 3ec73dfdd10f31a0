#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/info/obter_status.pb.h"
#include "tovra/grpc/response/info/obter_status.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"

namespace tovra::app::grpc::service::info {

// Answers the figures of both databases.
class obter_status final
    : public unary_call_data<tovra::grpc::service::Info::AsyncService, tovra::grpc::request::info::ObterStatus,
                             tovra::grpc::response::info::ObterStatus> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestObterStatus(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<obter_status>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::info
