#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/info/obter_versao_tovra.pb.h"
#include "tovra/grpc/response/info/obter_versao_tovra.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"

namespace tovra::app::grpc::service::info {

// Answers the server's version and its libraries' versions.
class obter_versao_tovra final
    : public unary_call_data<tovra::grpc::service::Info::AsyncService, tovra::grpc::request::info::ObterVersaoTovra,
                             tovra::grpc::response::info::ObterVersaoTovra> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestObterVersaoTovra(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<obter_versao_tovra>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::info
