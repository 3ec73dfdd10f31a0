#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/doce/importacao_alc_zfm.pb.h"
#include "tovra/grpc/response/doce/evento_ibs_cbs.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// The IBS/CBS event of an ALC/ZFM import.
class importacao_alc_zfm final
    : public unary_call_data<tovra::grpc::service::DOCe::AsyncService, tovra::grpc::request::doce::ImportacaoAlcZfm,
                             tovra::grpc::response::doce::EventoIbsCbs> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestImportacaoAlcZfm(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<importacao_alc_zfm>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::doce
