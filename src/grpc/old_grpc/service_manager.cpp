#include "grpc/old_grpc/service_manager.h"

#include "grpc/nao_implementado.h"

namespace tovra::app::old_grpc {

void service_manager::register_services(::grpc::ServerBuilder& builder) {
  builder.RegisterService(&nfe_);
  builder.RegisterService(&configuracao_);
}

// The legacy endpoints are not part of this build yet: every method answers
// UNIMPLEMENTED.
void service_manager::start(::grpc::ServerCompletionQueue* fila) {
  tovra::app::grpc::iniciar_nao_implementados(configuracao_, TOVRA::Grpc::Service::Configuracao::service_full_name(),
                                              {}, fila);
  tovra::app::grpc::iniciar_nao_implementados(nfe_, TOVRA::Grpc::Service::NFe::service_full_name(), {}, fila);
}

}  // namespace tovra::app::old_grpc
