#include "grpc/service/standby/starter.h"

#include "grpc/service/standby/configurar_standby.h"
#include "grpc/service/standby/configurar_standby_documento.h"

namespace tovra::app::grpc::service::standby {

starter::starter(tovra::grpc::service::Standby::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<configurar_standby>(servico, fila);
  criar<configurar_standby_documento>(servico, fila);
}

}  // namespace tovra::app::grpc::service::standby
