#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/consultar_ultimo_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/consultar_ultimo_documento_eletronico.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// The company's last document of a model and series.
class consultar_ultimo_documento_eletronico final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                             tovra::grpc::request::doce::ConsultarUltimoDocumentoEletronico,
                             tovra::grpc::response::doce::ConsultarUltimoDocumentoEletronico> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestConsultarUltimoDocumentoEletronico(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<consultar_ultimo_documento_eletronico>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
