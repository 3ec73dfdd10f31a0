#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/consultar_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/consultar_documento_eletronico.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// The stored state of one document by its access key.
class consultar_documento_eletronico final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                             tovra::grpc::request::doce::ConsultarDocumentoEletronico,
                             tovra::grpc::response::doce::ConsultarDocumentoEletronico> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestConsultarDocumentoEletronico(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<consultar_documento_eletronico>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
