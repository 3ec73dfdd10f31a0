#pragma once

#include "grpc/call_data.h"
#include "servico/autorizacao/autorizacao.h"
#include "tovra/grpc/request/doce/autorizar_xml.pb.h"
#include "tovra/grpc/response/doce/autorizar_xml.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Authorises one NF-e or NFC-e handed over as XML.
class autorizar_xml final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService, tovra::grpc::request::doce::AutorizarXml,
                             tovra::grpc::response::doce::AutorizarXml> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestAutorizarXml(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<autorizar_xml>(service_, cq_); }
  porta admitir() override;
  void process() override;
  void responder_recusa() override { finish_error(recusa_); }

  // The endpoint's place the door took, which the work takes over.
  tovra::app::servico::lugar_envio lugar_;
  // The door's refusal, for its answer.
  ::grpc::Status recusa_;
};

}  // namespace tovra::app::grpc::service::doce
