#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/empresa/enviar_email.pb.h"
#include "tovra/grpc/response/empresa/enviar_email.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Queues an e-mail of a document's correction letter.
class enviar_email final
    : public unary_call_data<tovra::grpc::service::Empresa::AsyncService, tovra::grpc::request::empresa::EnviarEmail,
                             tovra::grpc::response::empresa::EnviarEmail> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestEnviarEmail(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<enviar_email>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::empresa
