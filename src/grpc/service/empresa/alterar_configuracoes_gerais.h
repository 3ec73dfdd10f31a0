#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/alterar_configuracoes_gerais.pb.h"
#include "tovra/grpc/response/empresa/alterar_configuracoes_gerais.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Changes a company's NF-e layout version and time zone.
class alterar_configuracoes_gerais final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                             tovra::grpc::request::empresa::AlterarConfiguracoesGerais,
                             tovra::grpc::response::empresa::AlterarConfiguracoesGerais> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestAlterarConfiguracoesGerais(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<alterar_configuracoes_gerais>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
