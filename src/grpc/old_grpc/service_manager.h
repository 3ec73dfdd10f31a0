#pragma once

#include "grpc/service_manager_interface.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

namespace tovra::app::old_grpc {

// The legacy API: two services, every method asynchronous.
class service_manager final : public tovra::app::grpc::service_manager_interface {
 public:
  void register_services(::grpc::ServerBuilder& builder) override;
  void start(::grpc::ServerCompletionQueue* fila) override;

 private:
  TOVRA::Grpc::Service::Configuracao::AsyncService configuracao_;
  TOVRA::Grpc::Service::NFe::AsyncService nfe_;
};

}  // namespace tovra::app::old_grpc
