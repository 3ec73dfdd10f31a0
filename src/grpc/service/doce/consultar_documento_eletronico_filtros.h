#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/consultar_documento_eletronico_filtros.pb.h"
#include "tovra/grpc/response/doce/consultar_documento_eletronico_filtros.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// The company's stored documents that match the filters.
class consultar_documento_eletronico_filtros final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService,
                             tovra::grpc::request::doce::ConsultarDocumentoEletronicoFiltros,
                             tovra::grpc::response::doce::ConsultarDocumentoEletronicoFiltros> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestConsultarDocumentoEletronicoFiltros(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<consultar_documento_eletronico_filtros>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
