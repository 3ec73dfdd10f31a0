#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/inutilizacao/consultar_numeracao_inutilizada_filtros.pb.h"
#include "tovra/grpc/response/inutilizacao/consultar_numeracao_inutilizada_filtros.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"

namespace tovra::app::grpc::service::inutilizacao {

// Lists a company's stored voided ranges.
class consultar_numeracao_inutilizada_filtros final
    : public unary_call_data<tovra::grpc::service::Inutilizacao::AsyncService,
                             tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros,
                             tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override {
    service_->RequestConsultarNumeracaoInutilizadaFiltros(&ctx_, &request_, &responder_, cq_, cq_, this);
  }
  void spawn() override { criar<consultar_numeracao_inutilizada_filtros>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::inutilizacao
