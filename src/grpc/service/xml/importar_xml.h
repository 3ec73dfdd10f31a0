#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/xml/importar_xml.pb.h"
#include "tovra/grpc/response/xml/importar_xml.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::app::grpc::service::xml {

// Stores documents and voided ranges issued elsewhere, from their XML; the
// items the operation refuses are listed with their messages.
class importar_xml final
    : public unary_call_data<tovra::grpc::service::Xml::AsyncService, tovra::grpc::request::xml::ImportarXml,
                             tovra::grpc::response::xml::ImportarXml> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestImportarXml(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<importar_xml>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::xml
