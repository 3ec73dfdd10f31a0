#include "grpc/service/info/starter.h"

#include "grpc/service/info/obter_status.h"
#include "grpc/service/info/obter_versao_tovra.h"

namespace tovra::app::grpc::service::info {

starter::starter(tovra::grpc::service::Info::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<obter_versao_tovra>(servico, fila);
  criar<obter_status>(servico, fila);
}

}  // namespace tovra::app::grpc::service::info
