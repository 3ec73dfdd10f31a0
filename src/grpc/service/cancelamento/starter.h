#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/cancelamento.grpc.pb.h"

namespace tovra::app::grpc::service::cancelamento {

// Puts a waiting call object of every Cancelamento method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Cancelamento::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::cancelamento
