#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/consultar_vencimento_certificado.pb.h"
#include "tovra/grpc/response/empresa/consultar_vencimento_certificado.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Answers the day a company's stored certificate expires.
class consultar_vencimento_certificado final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                             tovra::grpc::request::empresa::ConsultarVencimentoCertificado,
                             tovra::grpc::response::empresa::ConsultarVencimentoCertificado> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestConsultarVencimentoCertificado(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<consultar_vencimento_certificado>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
