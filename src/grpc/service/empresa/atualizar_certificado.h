#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/atualizar_certificado.pb.h"
#include "tovra/grpc/response/empresa/atualizar_certificado.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Replaces a company's certificate with a new PKCS#12 file.
class atualizar_certificado final : public unary_call_data<tovra::grpc::service::Empresa::AsyncService,
                                                           tovra::grpc::request::empresa::AtualizarCertificado,
                                                           tovra::grpc::response::empresa::AtualizarCertificado> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestAtualizarCertificado(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<atualizar_certificado>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
