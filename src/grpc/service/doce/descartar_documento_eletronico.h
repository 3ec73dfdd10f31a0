#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/descartar_documento_eletronico.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Discards a stored document that never took effect.
class descartar_documento_eletronico final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                             tovra::grpc::request::doce::DescartarDocumentoEletronico,
                             tovra::grpc::response::doce::DescartarDocumentoEletronico> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestDescartarDocumentoEletronico(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<descartar_documento_eletronico>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
