#include "grpc/service/printservice/starter.h"

#include "grpc/service/printservice/conectar_print_service.h"
#include "grpc/service/printservice/recuperar_empresas.h"

namespace tovra::app::grpc::service::printservice {

starter::starter(tovra::grpc::service::PrintService::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<conectar_print_service>(servico, fila);
  criar<recuperar_empresas>(servico, fila);
}

}  // namespace tovra::app::grpc::service::printservice
