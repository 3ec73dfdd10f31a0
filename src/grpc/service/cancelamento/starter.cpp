#include "grpc/service/cancelamento/starter.h"

#include "grpc/service/cancelamento/pedido_cancelamento.h"

namespace tovra::app::grpc::service::cancelamento {

starter::starter(tovra::grpc::service::Cancelamento::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<pedido_cancelamento>(servico, fila);
}

}  // namespace tovra::app::grpc::service::cancelamento
