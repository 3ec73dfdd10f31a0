#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/xml/recuperar_xml.pb.h"
#include "tovra/grpc/response/xml/recuperar_xml.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::app::grpc::service::xml {

// The stored authorisation XML of one document with its situation.
class recuperar_xml final
    : public unary_call_data<tovra::grpc::service::Xml::AsyncService, tovra::grpc::request::xml::RecuperarXml,
                             tovra::grpc::response::xml::RecuperarXml> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestRecuperarXml(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<recuperar_xml>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::xml
