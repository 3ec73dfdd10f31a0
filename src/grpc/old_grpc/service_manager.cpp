#include "grpc/old_grpc/service_manager.h"

#include "grpc/old_grpc/configuracao.h"
#include "grpc/old_grpc/nfe.h"

namespace tovra::app::old_grpc {

void service_manager::register_services(::grpc::ServerBuilder& builder) {
  builder.RegisterService(&nfe_);
  builder.RegisterService(&configuracao_);
}

void service_manager::start(::grpc::ServerCompletionQueue* fila) {
  const method::configuracao::starter configuracao(&configuracao_, fila);
  const method::nfe::starter nfe(&nfe_, fila);
}

}  // namespace tovra::app::old_grpc
