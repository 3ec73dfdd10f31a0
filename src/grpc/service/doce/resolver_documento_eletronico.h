#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/resolver_documento_eletronico.pb.h"
#include "tovra/grpc/response/doce/resolver_documento_eletronico.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Brings a stored document into line with the tax authority.
class resolver_documento_eletronico final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                             tovra::grpc::request::doce::ResolverDocumentoEletronico,
                             tovra::grpc::response::doce::ResolverDocumentoEletronico> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestResolverDocumentoEletronico(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<resolver_documento_eletronico>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
