#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/inutilizacao/inutilizar_numeracao.pb.h"
#include "tovra/grpc/response/inutilizacao/inutilizar_numeracao.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"

namespace tovra::app::grpc::service::inutilizacao {

// Voids a range of numbers at the tax authority.
class inutilizar_numeracao final : public unary_call_data<tovra::grpc::service::Inutilizacao::AsyncService,
                                                          tovra::grpc::request::inutilizacao::InutilizarNumeracao,
                                                          tovra::grpc::response::inutilizacao::InutilizarNumeracao> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestInutilizarNumeracao(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<inutilizar_numeracao>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::inutilizacao
