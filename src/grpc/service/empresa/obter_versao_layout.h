#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/obter_versao_layout.pb.h"
#include "tovra/grpc/response/empresa/obter_versao_layout.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Answers a company's NF-e layout version.
class obter_versao_layout final : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                                                         tovra::grpc::request::empresa::ObterVersaoLayout,
                                                         tovra::grpc::response::empresa::ObterVersaoLayout> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestObterVersaoLayout(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<obter_versao_layout>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
