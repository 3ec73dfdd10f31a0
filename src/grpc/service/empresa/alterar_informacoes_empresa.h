#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/alterar_informacoes_empresa.pb.h"
#include "tovra/grpc/response/empresa/alterar_informacoes_empresa.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Changes a company's name, e-mail address and state.
class alterar_informacoes_empresa final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                             tovra::grpc::request::empresa::AlterarInformacoesEmpresa,
                             tovra::grpc::response::empresa::AlterarInformacoesEmpresa> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestAlterarInformacoesEmpresa(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<alterar_informacoes_empresa>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
