#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/alterar_modo_emissao.pb.h"
#include "tovra/grpc/response/empresa/alterar_modo_emissao.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Changes a company's emission type.
class alterar_modo_emissao final : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                                                          tovra::grpc::request::empresa::AlterarModoEmissao,
                                                          tovra::grpc::response::empresa::AlterarModoEmissao> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestAlterarModoEmissao(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<alterar_modo_emissao>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
